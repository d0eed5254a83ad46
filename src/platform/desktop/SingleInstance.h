#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace pim {

// One Pim per user session. The first process listens on a local socket in
// the user's runtime folder ($XDG_RUNTIME_DIR/pim, mode 0700); a later one
// finds it there, asks it to come forward and ends. Only processes of the
// same user are listened to.
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class Outcome {
        first,      // this process is the one instance; `reopenRequested` reports later launches
        forwarded,  // another instance runs and was asked to come forward
        alone,      // no usable runtime folder: runs without the check
    };

    ~SingleInstance() override;

    // Claims the session for this process. `folder` defaults to the runtime folder.
    static std::unique_ptr<SingleInstance> claim(Outcome& outcome, const QString& folder = QString());

    // $XDG_RUNTIME_DIR/pim, made 0700 when missing; empty when the runtime
    // folder is unknown or the folder is not a private one of this user's.
    static QString runtimeFolder();

    QString socketPath() const;

  signals:
    // Another launch asked this instance to show itself.
    void reopenRequested();

  private:
    // A later launch's connection, until its request line is in.
    struct Peer {
        int fd;
        QSocketNotifier* notifier;
        QByteArray received;
    };

    SingleInstance(int listenFD, QString path);
    void serve();
    void read(Peer* peer);
    void drop(Peer* peer);

    int listenFD_;
    QString path_;
    QSocketNotifier* notifier_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace pim
