#include "platform/Com.h"

#include "platform/windows/Win32.h"

namespace qz {

Status ComApartment::Enter(Model model) {
    const HRESULT result =
        CoInitializeEx(nullptr, model == Model::Multithreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
    return SUCCEEDED(result) ? kOk : static_cast<Status>(result);
}

void ComApartment::Leave() {
    CoUninitialize();
}

}  // namespace qz
