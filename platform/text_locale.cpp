// The locale's code page, as the POSIX locale names it.
#include "text.h"

#include <langinfo.h>
#include <strings.h>

namespace platform::text {

CodePage CurrentCodePage()
{
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset) return CodePage::Utf8;
    static const char* const kCp932[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J",
                                         "MS_KANJI", "CSSHIFTJIS"};
    for (const char* name : kCp932)
        if (strcasecmp(codeset, name) == 0) return CodePage::Cp932;
    return CodePage::Utf8;
}

}  // namespace platform::text
