// Our narrow texts on Windows are UTF-8 throughout: names come from the wide API and go back to it,
// so the system's ANSI code page never applies to them.
#include "platform/text.h"

namespace platform::text {

CodePage CurrentCodePage() { return CodePage::Utf8; }

}  // namespace platform::text
