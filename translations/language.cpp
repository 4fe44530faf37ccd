/*
 * Picks one language code from a locale's ordered list and keeps the matching translators
 * installed for an object's lifetime. The codes on offer come from the names of the embedded .qm
 * files, so embedding another makes it selectable. The choice is made first, as both loads build
 * their file names from it.
 */
#include "language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace language {

namespace {

constexpr const char* kResourceFolder = ":/i18n";
constexpr const char* kPrefix = "glimmora_";

// "de-DE", "de_DE.UTF-8", "en" -> "de", "de", "en"; "C.UTF-8" -> "c".
QString LanguageOf(const QString& entry)
{
    QString code = entry;
    for (QChar stop : {QChar('-'), QChar('_'), QChar('.'), QChar('@')}) code = code.section(stop, 0, 0);
    return code.toLower();
}

std::unique_ptr<QTranslator> Load(const QString& file, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder)) return nullptr;
    // The application keeps only a raw pointer, so the caller must hold the returned object while
    // it is installed.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

}  // namespace

QString Choose(const QStringList& uiLanguages, const QStringList& translations)
{
    if (uiLanguages.isEmpty()) return kSource;
    for (const QString& entry : uiLanguages) {
        const QString code = LanguageOf(entry);
        if (code == kSource || code == "c" || code == "posix") return kSource;
        // For fr, de, ja with only de translated, fr falls through and de wins before ja is
        // reached.
        if (translations.contains(code)) return code;
    }
    return QStringLiteral("en");
}

QStringList Translations()
{
    QStringList codes;
    const QStringList files = QDir(kResourceFolder).entryList({QString(kPrefix) + "*.qm"}, QDir::Files);
    // "glimmora_de.qm" loses its nine-character prefix, then ".qm", leaving "de".
    for (const QString& file : files) codes << file.mid(int(qstrlen(kPrefix))).chopped(3);
    return codes;
}

UserLanguage::UserLanguage(const QLocale& locale) : m_code(Choose(locale.uiLanguages(), Translations()))
{
    // A failed load leaves the pointer null but m_code unchanged.
    if (m_code != kSource) m_own = Load(kPrefix + m_code, kResourceFolder);
    // Qt's texts are English at the source; another language needs Qt's own translation.
    if (m_code != "en") m_qt = Load("qtbase_" + m_code, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

UserLanguage::~UserLanguage()
{
    if (m_own) QCoreApplication::removeTranslator(m_own.get());
    if (m_qt) QCoreApplication::removeTranslator(m_qt.get());
}

}  // namespace language
