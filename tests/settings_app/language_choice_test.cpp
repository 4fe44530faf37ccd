// Which language the programs speak, from the user's list of languages (best first, as Qt gives it
// from LANGUAGE, LC_ALL, LC_MESSAGES and LANG): Japanese, the source, for Japanese and for C/POSIX;
// a translation when there is one; English for the rest.
#include "translations/language.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageChoice, JapaneseAndCGetTheSourceTranslatedLanguagesTheirsAndTheRestEnglish)
{
    struct Case {
        QStringList ui;
        QStringList translations;
        const char* chosen;
    };
    const QStringList en{"en"};
    const Case cases[] = {
        {{"ja-JP", "ja"}, en, "ja"},
        {{"C"}, en, "ja"},
        {{"POSIX"}, en, "ja"},
        {{"C.UTF-8"}, en, "ja"},
        {{}, en, "ja"},  // no locale at all is the C locale
        {{"en-US", "en"}, en, "en"},
        {{"de-DE", "de"}, en, "en"},  // not translated yet: English
        {{"fr_FR.UTF-8"}, en, "en"},
        {{"de-DE", "de"}, {"en", "de"}, "de"},  // once it is translated
        {{"de-DE", "ja-JP"}, en, "ja"},  // LANGUAGE=de:ja: German is missing, Japanese is there
        {{"en-GB", "ja-JP"}, en, "en"},
        {{"pt_BR", "en"}, en, "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(language::Choose(c.ui, c.translations).toStdString(), c.chosen) << c.ui.join(':').toStdString();
}

TEST(LanguageChoice, TheProgramsCarryTheEnglishTranslation)
{
    EXPECT_TRUE(language::Translations().contains("en")) << language::Translations().join(' ').toStdString();
}

}  // namespace
