#pragma once
// The language of the programs' own texts. Japanese is the source language: it is used under
// Japanese locales and under C/POSIX. Every other locale gets a translation of its own when there is
// one, English otherwise. Qt's own texts (standard buttons, the folder chooser) come in the same
// language, so that no window mixes two.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

namespace language {

// The source language's code.
inline constexpr const char* kSource = "ja";

// The language for a user whose desktop asks for `uiLanguages` (best first, as QLocale gives them:
// "de-DE", "en", "C"...), given the codes of the translations there are ("en"): the first entry
// that is Japanese or C/POSIX gives the source, the first with a translation gives that one; with
// neither, English. An empty list is the C locale.
QString Choose(const QStringList& uiLanguages, const QStringList& translations);

// The codes of the translations built into the program.
QStringList Translations();

// Installs the translations for `locale` (by default the user's, as Qt reads LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG) for as long as it lives. Needs the application object.
class UserLanguage {
public:
    explicit UserLanguage(const QLocale& locale = QLocale());
    ~UserLanguage();
    UserLanguage(const UserLanguage&) = delete;
    UserLanguage& operator=(const UserLanguage&) = delete;

    // "ja" or the code of the translation in use.
    const QString& Code() const { return m_code; }
    // Whether Qt's own translation for the language was found.
    bool QtTextsLoaded() const { return m_qt != nullptr; }

private:
    QString m_code;
    std::unique_ptr<QTranslator> m_own;
    std::unique_ptr<QTranslator> m_qt;
};

}  // namespace language
