#pragma once
// A stand-in for logind on the private session bus of a test run: a bus
// connection of its own owning a name unique to the test program (test
// programs run side by side on one bus), the manager object's session
// look-ups, and the signals logind sends: PrepareForSleep, the session's Lock
// and Unlock, and the session's LockedHint property.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <string>
#include <vector>

#include "platform/qt/sleep_watcher.h"

class FakeLogind : public QDBusVirtualObject {
 public:
  static constexpr char kSession[] = "/org/freedesktop/login1/session/_32";

  explicit FakeLogind(const char* connectionName = "fake-logind")
      : name_(connectionName),
        bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)),
        service_(QString("org.ruvemo.Test.Logind.P%1").arg(QCoreApplication::applicationPid())) {
    registered_ = bus_.isConnected() && bus_.registerService(service_) &&
                  bus_.registerVirtualObject(kLogindPath, this);
  }
  ~FakeLogind() override {
    bus_.unregisterObject(kLogindPath);
    bus_.unregisterService(service_);
    QDBusConnection::disconnectFromBus(name_);
  }

  bool Registered() const { return registered_; }
  QString Service() const { return service_; }

  // GetSessionByPID answers the session (or an error, as for a process
  // outside any session); GetSession("auto") answers it always.
  bool answerByPid = true;
  // The methods called, with their argument.
  std::vector<std::string> calls;

  bool SleepSignal(bool suspending) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kLogindPath, kLogindManager, "PrepareForSleep");
    signal << suspending;
    return bus_.send(signal);
  }
  // "Lock" or "Unlock" on the session object.
  bool SessionSignal(const char* name) {
    return bus_.send(QDBusMessage::createSignal(kSession, kLogindSession, name));
  }
  bool LockedHint(bool locked) {
    QDBusMessage signal = QDBusMessage::createSignal(kSession, "org.freedesktop.DBus.Properties",
                                                     "PropertiesChanged");
    signal << QString(kLogindSession) << QVariantMap{{"LockedHint", locked}} << QStringList();
    return bus_.send(signal);
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString argument =
        message.arguments().isEmpty() ? QString() : message.arguments()[0].toString();
    calls.push_back((message.member() + " " + argument).toStdString());
    const bool answer = (message.member() == "GetSessionByPID" && answerByPid) ||
                        (message.member() == "GetSession" && argument == "auto");
    if (answer)
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kSession))));
    else
      connection.send(message.createErrorReply("org.freedesktop.login1.NoSessionForPID",
                                               "no session for this process"));
    return true;
  }

 private:
  QString name_;
  QDBusConnection bus_;
  QString service_;
  bool registered_ = false;
};
