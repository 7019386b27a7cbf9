/*
 * Turns logind's D-Bus signals into two callbacks. The constructor subscribes to PrepareForSleep
 * on the manager object. WatchSessionLock looks up this process's session object without blocking,
 * then subscribes to that object's Lock, Unlock and PropertiesChanged signals. The lookup tries
 * GetSessionByPID first and falls back to GetSession("auto") only when that call returns an error.
 * Lock, Unlock and a LockedHint change all pass through ReportLock, so the lock callback can hear
 * the same state twice. sessionPath_ is the shared state: it is set once, it stops further lookups
 * and it tells the destructor which session subscriptions to undo.
 */
#include "platform/qt/sleep_watcher.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "platform/debug_output.h"

namespace {
// The standard properties interface; its PropertiesChanged signal on the session object carries
// LockedHint updates.
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
}  // namespace

CSleepWatcher::CSleepWatcher(QDBusConnection bus, Callback callback, QObject* parent,
                             const QString& service)
    : QObject(parent), bus_(bus), service_(service), callback_(std::move(callback)) {
  // Without a connection listening_ stays false, so Listening() reports it and the destructor has
  // nothing to disconnect.
  if (!bus_.isConnected()) {
    DebugOutput("logind: no system bus, suspend and resume are not followed");
    return;
  }
  // listening_ keeps connect's result, so the destructor disconnects only a subscription that was
  // made.
  listening_ = bus_.connect(service_, kLogindPath, kLogindManager, "PrepareForSleep", this,
                            SLOT(OnPrepareForSleep(bool)));
}

CSleepWatcher::~CSleepWatcher() {
  if (listening_) {
    bus_.disconnect(service_, kLogindPath, kLogindManager, "PrepareForSleep", this,
                    SLOT(OnPrepareForSleep(bool)));
  }
  // A non-empty sessionPath_ means FollowSession ran, so its three subscriptions are undone with
  // the same arguments they were made with.
  if (!sessionPath_.isEmpty()) {
    bus_.disconnect(service_, sessionPath_, kLogindSession, "Lock", this, SLOT(OnLock()));
    bus_.disconnect(service_, sessionPath_, kLogindSession, "Unlock", this, SLOT(OnUnlock()));
    bus_.disconnect(service_, sessionPath_, kProperties, "PropertiesChanged", this,
                    SLOT(OnSessionProperties(QString, QVariantMap, QStringList)));
  }
}

void CSleepWatcher::OnPrepareForSleep(bool suspending) {
  DebugOutput(suspending ? "logind: system suspends" : "logind: system resumed");
  if (callback_) callback_(suspending);
}

// The callback is replaced on every call, but only the first call starts a lookup. A second call
// made while the first lookup is still pending starts another one, and FollowSession keeps only
// the first path that arrives.
void CSleepWatcher::WatchSessionLock(LockCallback callback, unsigned pid) {
  lockCallback_ = std::move(callback);
  if (!bus_.isConnected() || !sessionPath_.isEmpty()) return;
  // pid 0 stands for this process.
  if (pid == 0) pid = static_cast<unsigned>(getpid());
  // The fallback captures this. It runs only from the reply handler, which is connected with this
  // as its context, so it is dropped together with the watcher.
  AskForSession("GetSessionByPID", QVariant::fromValue(pid), [this] {
    AskForSession("GetSession", QVariant::fromValue(QString("auto")),
                  [] { DebugOutput("logind: no session, its lock is not followed"); });
  });
}

void CSleepWatcher::AskForSession(const QString& method, const QVariant& argument,
                                  std::function<void()> fallback) {
  // The call is built by hand so that one helper serves both methods, whose single argument
  // differs in type (unsigned pid or string).
  QDBusMessage call = QDBusMessage::createMethodCall(service_, kLogindPath, kLogindManager, method);
  call << argument;
  // The pending watcher is a child of this, so it is freed with the object if no answer ever
  // arrives; an answer makes it delete itself later.
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, pending, method, fallback = std::move(fallback)] {
            pending->deleteLater();
            // Both manager methods answer with one object path.
            QDBusPendingReply<QDBusObjectPath> reply = *pending;
            if (reply.isError()) {
              DebugOutputF("logind: %s: %s", method.toUtf8().constData(),
                           reply.error().message().toUtf8().constData());
              fallback();
              return;
            }
            // The path goes to FollowSession, which drops an empty path or any answer after the
            // first.
            FollowSession(reply.value().path());
          });
}

void CSleepWatcher::FollowSession(const QString& path) {
  // Once sessionPath_ is set it never changes, so a late answer from a second lookup ends here.
  if (path.isEmpty() || !sessionPath_.isEmpty()) return;
  // Lock and Unlock count as one: lock is true only when both subscriptions took, and && skips the
  // Unlock subscription when Lock failed.
  const bool lock = bus_.connect(service_, path, kLogindSession, "Lock", this, SLOT(OnLock())) &&
                    bus_.connect(service_, path, kLogindSession, "Unlock", this, SLOT(OnUnlock()));
  const bool hint = bus_.connect(service_, path, kProperties, "PropertiesChanged", this,
                                 SLOT(OnSessionProperties(QString, QVariantMap, QStringList)));
  // The path is recorded even when every connect failed, so later calls do not start the lookup
  // again.
  sessionPath_ = path;
  DebugOutputF("logind: session %s followed (%s, %s)", path.toUtf8().constData(),
               lock ? "lock signals" : "no lock signals", hint ? "locked hint" : "no locked hint");
}

void CSleepWatcher::OnLock() { ReportLock(true); }

void CSleepWatcher::OnUnlock() { ReportLock(false); }

void CSleepWatcher::OnSessionProperties(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) {
  (void)invalidated;
  // PropertiesChanged arrives for every interface on the session object, and only the session
  // interface has LockedHint.
  if (interface != kLogindSession) return;
  const auto it = changed.find("LockedHint");
  // A change set without LockedHint, including one that lists it only as invalidated, reports
  // nothing.
  if (it != changed.end()) ReportLock(it->toBool());
}

void CSleepWatcher::ReportLock(bool locked) {
  DebugOutput(locked ? "logind: session locked" : "logind: session unlocked");
  if (lockCallback_) lockCallback_(locked);
}
