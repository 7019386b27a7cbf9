#pragma once
// Follows system suspend and resume through logind's PrepareForSleep signal
// (true before the system sleeps, false after it woke up), and, when asked,
// the lock of this process's session: logind's Lock and Unlock signals on the
// session object (sent when the screen is to be locked or unlocked, as
// `loginctl lock-session` does) and its LockedHint property, which the
// desktop's screen locker keeps.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

inline constexpr char kLogindService[] = "org.freedesktop.login1";
inline constexpr char kLogindPath[] = "/org/freedesktop/login1";
inline constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";
inline constexpr char kLogindSession[] = "org.freedesktop.login1.Session";

class CSleepWatcher : public QObject {
  Q_OBJECT

 public:
  // suspending is true when the system is about to sleep, false on resume.
  using Callback = std::function<void(bool suspending)>;
  // locked is true when the session locks, false when it is unlocked.
  using LockCallback = std::function<void(bool locked)>;

  // Listens on the given bus (the system bus in the program) to the logind
  // of that name (tests put a stand-in under another name). Without a
  // connection nothing is ever reported; Listening() tells.
  CSleepWatcher(QDBusConnection bus, Callback callback, QObject* parent = nullptr,
                const QString& service = QString(kLogindService));
  ~CSleepWatcher() override;

  bool Listening() const { return listening_; }

  // Follows the lock of the session that process `pid` belongs to (0: this
  // process). The session object is asked for without waiting
  // (GetSessionByPID; for a process outside any session, the user's own
  // session through GetSession("auto")); the lock is followed from the
  // answer on. Nothing is reported when logind knows no session.
  void WatchSessionLock(LockCallback callback, unsigned pid = 0);
  // The session object followed ("" until it is known).
  QString SessionPath() const { return sessionPath_; }

 private Q_SLOTS:
  void OnPrepareForSleep(bool suspending);
  void OnLock();
  void OnUnlock();
  void OnSessionProperties(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

 private:
  // Asks logind for the session object with `method` and `argument`; on an
  // error answer, `fallback` runs.
  void AskForSession(const QString& method, const QVariant& argument,
                     std::function<void()> fallback);
  void FollowSession(const QString& path);
  void ReportLock(bool locked);

  QDBusConnection bus_;
  QString service_;
  Callback callback_;
  LockCallback lockCallback_;
  QString sessionPath_;
  bool listening_ = false;
};
