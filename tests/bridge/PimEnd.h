#pragma once

// Test-side pieces of the tab bridge: a stand-in for Pim's socket server that
// speaks the wire protocol, and a throwaway runtime folder for it.
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "bridge/wire/Frame.h"

namespace pim::test {

using nlohmann::json;

// A private XDG_RUNTIME_DIR (0700) with the folder the host looks in.
class RuntimeDir {
  public:
    RuntimeDir() {
        ::chmod(dir_.path().toUtf8().constData(), 0700);
        QDir().mkpath(socketFolder());
        ::chmod(socketFolder().toUtf8().constData(), 0700);
    }
    QString path() const { return dir_.path(); }
    QString socketFolder() const { return dir_.path() + QStringLiteral("/pim"); }
    QString socketPath() const { return socketFolder() + QStringLiteral("/bridge.sock"); }

  private:
    QTemporaryDir dir_;
};

// Pim's end of the socket, as far as a test needs it: it listens, greets the
// newest host connection and matches replies to requests by id.
class PimEnd {
  public:
    explicit PimEnd(QString socketPath) : path_(std::move(socketPath)) {}
    ~PimEnd() { stop(); }

    bool listen() {
        QLocalServer::removeServer(path_);
        server_ = std::make_unique<QLocalServer>();
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_->listen(path_)) {
            return false;
        }
        QObject::connect(server_.get(), &QLocalServer::newConnection, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection()) {
                adopt(socket);
            }
        });
        return true;
    }

    // Closes the server and every connection, as when Pim quits.
    void stop() {
        if (connection_) {
            connection_->abort();
            connection_->deleteLater();
            connection_ = nullptr;
        }
        server_.reset();
        QLocalServer::removeServer(path_);
    }

    // The host frame of the next connection (or of the current one not yet
    // waited for), within `ms`.
    std::optional<json> waitForHost(int ms) {
        (void)QTest::qWaitFor([&] { return !hosts_.empty(); }, ms);
        if (hosts_.empty()) {
            return std::nullopt;
        }
        json host = hosts_.front();
        hosts_.erase(hosts_.begin());
        return host;
    }

    bool connected() const {
        return connection_ != nullptr && connection_->state() == QLocalSocket::ConnectedState;
    }
    int connections() const { return connections_; }

    // Sends the request with a fresh id and waits for its reply.
    std::optional<json> request(json message, int ms = 5000) {
        const int id = ++lastId_;
        message["id"] = id;
        send(message.dump());
        (void)QTest::qWaitFor([&] { return replies_.count(id) > 0 || !connected(); }, ms);
        const auto found = replies_.find(id);
        if (found == replies_.end()) {
            return std::nullopt;
        }
        json reply = found->second;
        replies_.erase(found);
        return reply;
    }

    void send(const std::string& payload) {
        std::string frame;
        pim::bridge::appendFrame(frame, payload);
        sendRaw(QByteArray::fromStdString(frame));
    }
    void sendRaw(const QByteArray& bytes) {
        if (connection_) {
            connection_->write(bytes);
            // All of it, even while the test then waits on something else.
            while (connection_->bytesToWrite() > 0 && connection_->waitForBytesWritten(5000)) {
            }
        }
    }

    const std::vector<json>& received() const { return received_; }

  private:
    void adopt(QLocalSocket* socket) {
        if (connection_) {
            connection_->abort();
            connection_->deleteLater();
        }
        ++connections_;
        connection_ = socket;
        reader_ = pim::bridge::FrameReader();
        awaitingHost_ = true;
        QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] {
            if (socket != connection_) {
                return;
            }
            reader_.feed(socket->readAll().toStdString());
            std::string payload;
            while (reader_.next(payload) == pim::bridge::FrameReader::Status::frame) {
                json message = json::parse(payload, nullptr, false);
                received_.push_back(message);
                if (awaitingHost_) {
                    awaitingHost_ = false;
                    hosts_.push_back(message);
                } else if (message.is_object() && message.contains("id") &&
                           message["id"].is_number_integer()) {
                    replies_[message["id"].get<int>()] = message;
                }
            }
        });
    }

    QString path_;
    std::unique_ptr<QLocalServer> server_;
    QLocalSocket* connection_ = nullptr;
    pim::bridge::FrameReader reader_;
    bool awaitingHost_ = false;
    int connections_ = 0;
    int lastId_ = 0;
    std::vector<json> hosts_;
    std::vector<json> received_;
    std::map<int, json> replies_;
};

}  // namespace pim::test
