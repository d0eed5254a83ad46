#include "platform/Workspace.h"

#include "platform/BridgeServer.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>

#include "platform/Bundle.h"

namespace pim {

namespace {

void deliverLater(Workspace::OpenCompletion completion, bool succeeded) {
    if (!completion || !QCoreApplication::instance()) {
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = std::move(completion), succeeded] { completion(succeeded); }, Qt::QueuedConnection);
}

// The bundle folder of an executable laid out as X.app/Contents/MacOS/<name>.
std::optional<QString> bundleOfExecutable(const QString& executable) {
    const QDir macOS = QFileInfo(executable).dir();
    if (macOS.dirName() != u"MacOS") {
        return std::nullopt;
    }
    QDir contents = macOS;
    if (!contents.cdUp() || contents.dirName() != u"Contents") {
        return std::nullopt;
    }
    QDir bundle = contents;
    if (!bundle.cdUp() || QFileInfo(bundle.path()).suffix() != u"app") {
        return std::nullopt;
    }
    return bundle.path();
}

std::optional<QString> executableOf(const Bundle& bundle) {
    const std::optional<QVariantMap> info = bundle.infoDictionary();
    if (!info) {
        return std::nullopt;
    }
    const QVariant name = info->value(QStringLiteral("CFBundleExecutable"));
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty() || name.toString().contains('/') ||
        name.toString() == u"..") {
        return std::nullopt;
    }
    const QFileInfo executable(QDir(bundle.path()).filePath("Contents/MacOS/" + name.toString()));
    if (!executable.isFile() || !executable.isExecutable()) {
        return std::nullopt;
    }
    return executable.filePath();
}

// Linux keeps no registry of application bundles, so only what the process
// table and the bundles themselves say can be answered.
class LinuxWorkspace final : public Workspace {
  public:
    std::vector<QUrl> applicationsToOpen(const QUrl&) const override { return {}; }

    std::vector<QUrl> applicationDirectories() const override { return {}; }

    std::optional<RunningApplication> frontmostApplication() const override {
        // Other programs' windows are out of reach here; Pim knows only whether it is in front itself.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
            QGuiApplication::applicationState() != Qt::ApplicationActive) {
            // A browser on the tab bridge tells when its window has the focus.
            return BridgeServer::active() ? BridgeServer::active()->focusedBrowser() : std::nullopt;
        }
        RunningApplication self;
        self.processIdentifier = getpid();
        self.localizedName = QGuiApplication::applicationDisplayName();
        return self;
    }

    std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) const override {
        std::vector<RunningApplication> result;
        const QDir proc(QStringLiteral("/proc"));
        QList<pid_t> pids;
        for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            const int pid = entry.toInt(&numeric);
            if (numeric && pid > 0) {
                pids.append(pid);
            }
        }
        std::sort(pids.begin(), pids.end());
        for (pid_t pid : pids) {
            const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
            const std::optional<QString> folder =
                executable.isEmpty() ? std::nullopt : bundleOfExecutable(executable);
            if (!folder) {
                continue;
            }
            const std::optional<Bundle> bundle = Bundle::open(*folder);
            if (!bundle || bundle->bundleIdentifier() != bundleIdentifier) {
                continue;
            }
            RunningApplication application;
            application.processIdentifier = pid;
            application.bundleIdentifier = bundleIdentifier;
            application.bundleURL = QUrl::fromLocalFile(*folder);
            const std::optional<QVariant> name =
                bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
            application.localizedName = name && name->typeId() == QMetaType::QString
                                            ? name->toString()
                                            : QFileInfo(*folder).completeBaseName();
            result.push_back(application);
        }
        return result;
    }

    void openApplication(const QUrl& applicationURL, bool, OpenCompletion completion) override {
        // The window system decides about focus here; the launch itself is what can be done.
        bool succeeded = false;
        if (const std::optional<Bundle> bundle = Bundle::open(applicationURL)) {
            if (const std::optional<QString> executable = executableOf(*bundle)) {
                succeeded = QProcess::startDetached(*executable, {}, QFileInfo(*executable).path());
            }
        }
        deliverLater(std::move(completion), succeeded);
    }

    void openURLs(const std::vector<QUrl>& addresses, const QUrl& applicationURL,
                  OpenCompletion completion) override {
        // A browser on the tab bridge opens the address in a new tab of its front window.
        if (BridgeServer* bridge = BridgeServer::active(); bridge && addresses.size() == 1 &&
                                                           bridge->open(addresses.front(), applicationURL)) {
            deliverLater(std::move(completion), true);
            return;
        }
        // No bundle application here can be handed an address the way the registry would.
        deliverLater(std::move(completion), false);
    }

    QIcon icon(const QString& path) const override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            return {};
        }
        return QFileIconProvider().icon(QFileInfo(path));
    }
};

}  // namespace

Workspace& Workspace::shared() {
    static LinuxWorkspace workspace;
    return workspace;
}

}  // namespace pim
