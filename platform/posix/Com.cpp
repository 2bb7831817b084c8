// Nothing in the native build needs an apartment.
#include "platform/Com.h"

namespace qz {

Status ComApartment::Enter(Model /*model*/) {
    return kOk;
}

void ComApartment::Leave() {}

}  // namespace qz
