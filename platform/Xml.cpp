#include "platform/Xml.h"

#include "platform/Unicode.h"

namespace qz {

bool IsXmlText(WideView text) {
    while (!text.empty()) {
        const char32_t c = TakeCodePoint(text);
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        const bool loneSurrogate = c >= 0xD800 && c <= 0xDFFF;
        if (control || loneSurrogate || c == 0xFFFE || c == 0xFFFF) {
            return false;
        }
    }
    return true;
}

void XmlElement::SetText(WideView text) const {
    // Both libraries would write such a character, and then refuse to read the file.
    if (!IsXmlText(text)) {
        throw QzError(kInvalidArgument);
    }
    ReplaceContent(text);
}

}  // namespace qz
