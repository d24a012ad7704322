#include "gui/guiUtils/translationInstaller.h"

#include "appCore/commandLineActions.h"
#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "options/kvOptionsHolder.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <string>

namespace {

// Swallows the language-change events that the toolkit sends to the
// application itself while the translator is removed and installed again,
// so that widgets see the one event the installer sends afterwards.
class languageChangeMute : public QObject {
public:
    explicit languageChangeMute(QApplication& application) : application_(application) {
        application_.installEventFilter(this);
    }
    ~languageChangeMute() override { application_.removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        return watched == &application_ && event->type() == QEvent::LanguageChange;
    }

private:
    QApplication& application_;
};

// Kept for the life of the process; later calls reload the same objects.
struct processTranslation_t {
    QTranslator* translator = nullptr;
    QByteArray data; // what the translator reads; it does not copy it
};

// The program's catalogue, and the toolkit's own for its standard buttons and dialogs.
processTranslation_t& processTranslation() {
    static processTranslation_t translation;
    return translation;
}
processTranslation_t& toolkitTranslation() {
    static processTranslation_t translation;
    return translation;
}

// The window's language for "app.language" (empty: the system locale's):
// Russian, or English for every other language and for a locale that names
// none ("C"), since the window's English texts come from a catalogue too.
QString languageCode(kvApp::kvApplication& application) {
    const std::string systemName = QLocale::system().name().toStdString();
    std::string language = systemName;
    if (auto options = application.getOptions())
        language = options->getString(translationInstaller::languageOption, systemName);
    if (language.empty())
        language = systemName;
    return language.compare(0, 2, "ru") == 0 ? QStringLiteral("ru") : QStringLiteral("en");
}

// The file name exactly as given: no directory, suffix or shortened names
// tried. An unreadable file leaves the translator empty.
void loadExactly(processTranslation_t& translation, const QString& file) {
    QByteArray data;
    QFile source(file);
    if (!file.isEmpty() && source.open(QIODevice::ReadOnly))
        data = source.readAll();
    if (!translation.translator->load(reinterpret_cast<const uchar*>(data.constData()), data.size()))
        data.clear();
    translation.data = data;
}

} // namespace

QString trStringToQString(const dt::trString& text) {
    if (text.context.empty())
        return QString::fromUtf8(text.text.data(), static_cast<int>(text.text.size()));
    return QCoreApplication::translate(text.context.c_str(), text.text.c_str());
}

QString translatedText(const std::string& context, const std::string& text) {
    return QCoreApplication::translate(context.c_str(), text.c_str());
}

QString translationInstaller::translationFile(kvApp::kvApplication& application) {
    QString file = ":/translates/kvgui_" + languageCode(application) + ".qm";

    std::string argument;
    kv::commandLineActions* commandLine = application.getCommandLine();
    if (commandLine && commandLine->getArgValue({translationArgument}, &argument))
        file = QString::fromStdString(argument);
    return file;
}

QString translationInstaller::toolkitTranslationFile(kvApp::kvApplication& application) {
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath) + "/qtbase_" + languageCode(application) +
           ".qm";
}

void translationInstaller::installForHeadlessApp(kvApp::kvApplication& application) {
    static processTranslation_t catalogue;
    if (catalogue.translator == nullptr)
        catalogue.translator = new QTranslator;
    loadExactly(catalogue, translationFile(application));
    const QTranslator* translator = catalogue.translator;
    const auto translate = [translator](const std::string& text, const std::string& context) {
        if (context.empty())
            return text;
        const QString found = translator->translate(context.c_str(), text.c_str());
        return found.isEmpty() ? text : found.toStdString();
    };
    application.setTranslator(
        [translate](const dt::trString& text) { return translate(text.text, text.context); });
    if (auto configuration = application.getConfiguration())
        configuration->setTranslator(translate);
}

void translationInstaller::installTranslationForApp(kvApp::kvApplication& application,
                                                    QApplication& qtApplication) {
    processTranslation_t& translation = processTranslation();
    processTranslation_t& toolkit = toolkitTranslation();
    const bool firstCall = translation.translator == nullptr;
    if (firstCall) {
        translation.translator = new QTranslator;
        toolkit.translator = new QTranslator;
    }
    {
        const languageChangeMute mute(qtApplication);
        QCoreApplication::removeTranslator(translation.translator);
        QCoreApplication::removeTranslator(toolkit.translator);
        loadExactly(translation, translationFile(application));
        // Without the program's catalogue the window stays English throughout.
        loadExactly(toolkit, translation.data.isEmpty() ? QString() : toolkitTranslationFile(application));
        // The translator installed last is asked first: the program's own
        // texts win over the toolkit's in the contexts both use.
        QCoreApplication::installTranslator(toolkit.translator);
        QCoreApplication::installTranslator(translation.translator);
    }

    application.setTranslator([](const dt::trString& text) { return trStringToQString(text).toStdString(); });
    // The local 8-bit code page of the system; no translation.
    application.setTextTranslator([](const std::string& text) {
        return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toLocal8Bit().toStdString();
    });
    if (auto configuration = application.getConfiguration())
        configuration->setTranslator([](const std::string& text, const std::string& context) {
            return trStringToQString(dt::trString(text, context)).toStdString();
        });

    if (!firstCall) {
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&qtApplication, &languageChange);
    }
}
