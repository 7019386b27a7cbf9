#pragma once
// The scripting interface on the session bus: Manager1 on the program's
// object (ApiVersion, ActiveApplication, FrontAppMethod, GetDevices,
// DeviceArrived, DeviceLeft) and one object
// with Device1 per device page (/org/ruvemo/Brivo75/devices/NAME). This layer
// only carries calls: it turns D-Bus arguments into plain values, hands them
// to the device's IDeviceApi (implemented by the program's shell), and turns
// the answer, or its ApiResult failure, into a reply or an error. Everything
// runs on the thread that owns the objects (the UI thread).
// docs/DBUS.md documents the interface; platform/qt/org.ruvemo.Brivo75.xml
// is its introspection data.

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>

inline constexpr char kApiManagerInterface[] = "org.ruvemo.Brivo75.Manager1";
inline constexpr char kApiDeviceInterface[] = "org.ruvemo.Brivo75.Device1";
inline constexpr char kApiDevicesPath[] = "/org/ruvemo/Brivo75/devices";
inline constexpr unsigned kApiVersion = 2;

// The object path of the device named `name` ("keyboard", "mouse", ...).
QString DeviceObjectPath(const QString& name);

// How a call failed; kNone: it did not.
enum class ApiError { kNone, kInvalidArgument, kNotSupported, kNoDevice, kRefused, kFailed, kBusy };
// "org.ruvemo.Brivo75.Error.InvalidArgument" and its siblings (empty for kNone).
QString ApiErrorName(ApiError error);

struct ApiResult {
  ApiError error = ApiError::kNone;
  QString message;
  bool Ok() const { return error == ApiError::kNone; }
  static ApiResult Success() { return {}; }
  static ApiResult Fail(ApiError error, QString message) { return {error, std::move(message)}; }
};

// One row of ListProfiles: (ssb).
struct ApiProfileEntry {
  QString uuid;
  QString name;
  bool selected = false;
};
using ApiProfileList = QList<ApiProfileEntry>;

// One row of ProfileLinks: (bs), linked and the application's identity.
struct ApiProfileLink {
  bool linked = false;
  QString app;
};
using ApiProfileLinks = QList<ApiProfileLink>;

// One row of GetKeys: (iuuu).
struct ApiKeyEntry {
  int key = 0;
  uint main = 0;
  uint fn = 0;
  uint defaultCode = 0;
};
using ApiKeyList = QList<ApiKeyEntry>;

// One row of GetDevices: (osisbiss).
struct ApiDeviceRow {
  QDBusObjectPath path;
  QString name;
  int kind = 0;
  QString connection;
  bool connected = false;
  int battery = -1;
  QString profileUuid;
  QString profileName;
};
using ApiDeviceRows = QList<ApiDeviceRow>;

QDBusArgument& operator<<(QDBusArgument& a, const ApiProfileEntry& e);
const QDBusArgument& operator>>(const QDBusArgument& a, ApiProfileEntry& e);
QDBusArgument& operator<<(QDBusArgument& a, const ApiProfileLink& e);
const QDBusArgument& operator>>(const QDBusArgument& a, ApiProfileLink& e);
QDBusArgument& operator<<(QDBusArgument& a, const ApiKeyEntry& e);
const QDBusArgument& operator>>(const QDBusArgument& a, ApiKeyEntry& e);
QDBusArgument& operator<<(QDBusArgument& a, const ApiDeviceRow& e);
const QDBusArgument& operator>>(const QDBusArgument& a, ApiDeviceRow& e);
Q_DECLARE_METATYPE(ApiProfileEntry)
Q_DECLARE_METATYPE(ApiProfileList)
Q_DECLARE_METATYPE(ApiProfileLink)
Q_DECLARE_METATYPE(ApiProfileLinks)
Q_DECLARE_METATYPE(ApiKeyEntry)
Q_DECLARE_METATYPE(ApiKeyList)
Q_DECLARE_METATYPE(ApiDeviceRow)
Q_DECLARE_METATYPE(ApiDeviceRows)

// What a device object reports as its properties and its row of GetDevices.
struct ApiDeviceState {
  int kind = 0;
  QString connection = "wired";
  bool connected = false;
  int battery = -1;
  bool charging = false;
  QStringList features;
  int currentProfile = -1;
  QString profileUuid;
  QString profileName;
  QList<uint> pollingRates;
};

// The reading of an a{sv} argument: each Take… looks up one key, checks its
// type and range and remembers the first failure; Finish() refuses keys
// nobody took. Numbers may come as any D-Bus integer type.
class CApiFields {
 public:
  explicit CApiFields(const QVariantMap& fields) : fields_(fields) {}
  std::optional<int> TakeInt(const char* key, long long min, long long max);
  std::optional<bool> TakeBool(const char* key);
  // An array of unsigned numbers (au) of at most maxCount entries, each in min..max.
  std::optional<QList<uint>> TakeUIntList(const char* key, int maxCount, uint min, uint max);
  // Refuses a key that is there but cannot be set (a read-only one).
  void RefuseKey(const char* key);
  // The first failure, or an unknown key; Success when every key was taken.
  ApiResult Finish();
  bool Failed() const { return !failure_.Ok(); }

 private:
  const QVariant* Find(const char* key);
  void Fail(QString message);

  QVariantMap fields_;
  QStringList taken_;
  ApiResult failure_;
};

// The operations of a device object; every one runs on the UI thread. Outputs
// are filled only on success.
class IDeviceApi {
 public:
  virtual ~IDeviceApi() = default;
  virtual ApiDeviceState State() = 0;

  virtual ApiResult ListProfiles(ApiProfileList& out) = 0;
  virtual ApiResult SelectProfile(int index) = 0;
  virtual ApiResult AddProfile(int& index) = 0;
  virtual ApiResult CopyProfile(int index, int& copy) = 0;
  virtual ApiResult RenameProfile(int index, const QString& name) = 0;
  virtual ApiResult DeleteProfile(int index) = 0;
  virtual ApiResult ImportProfile(const QString& path, int& index) = 0;
  virtual ApiResult ExportProfile(int index, const QString& path) = 0;
  virtual ApiResult ResetProfile(int index) = 0;
  virtual ApiResult LinkProfile(int index, const QString& app) = 0;
  virtual ApiResult UnlinkProfile(int index) = 0;
  virtual ApiResult ProfileLinks(ApiProfileLinks& out) = 0;

  virtual ApiResult GetLighting(QVariantMap& out) = 0;
  virtual ApiResult SetLighting(const QVariantMap& fields) = 0;

  virtual ApiResult GetKeys(ApiKeyList& out) = 0;
  virtual ApiResult SetKey(int key, int layer, uint code) = 0;

  virtual ApiResult GetDpi(QVariantMap& out) = 0;
  virtual ApiResult SetDpi(const QVariantMap& fields) = 0;
  virtual ApiResult SetDpiStage(int stage, const QVariantMap& fields) = 0;
  virtual ApiResult GetPollingRate(uint& hz) = 0;
  virtual ApiResult SetPollingRate(uint hz) = 0;

  virtual ApiResult GetAudio(QVariantMap& out) = 0;
  virtual ApiResult SetAudio(const QVariantMap& fields) = 0;

  virtual ApiResult GetOptions(QVariantMap& out) = 0;
  virtual ApiResult SetOptions(const QVariantMap& fields) = 0;

  // Called after every call has been handled (its reply not yet sent).
  virtual void AfterCall() {}
};

// The Device1 object of one device page.
class CDeviceBusObject : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.ruvemo.Brivo75.Device1")
  Q_PROPERTY(QString Name READ Name)
  Q_PROPERTY(int Kind READ Kind)
  Q_PROPERTY(QString Connection READ Connection)
  Q_PROPERTY(bool Connected READ Connected)
  Q_PROPERTY(int Battery READ Battery)
  Q_PROPERTY(bool Charging READ Charging)
  Q_PROPERTY(QStringList Features READ Features)
  Q_PROPERTY(int CurrentProfile READ CurrentProfile)
  Q_PROPERTY(QList<uint> PollingRates READ PollingRates)

 public:
  CDeviceBusObject(QString name, IDeviceApi& api, QObject* parent = nullptr);

  QString Name() const { return name_; }
  int Kind() const { return api_.State().kind; }
  QString Connection() const { return api_.State().connection; }
  bool Connected() const { return api_.State().connected; }
  int Battery() const { return api_.State().battery; }
  bool Charging() const { return api_.State().charging; }
  QStringList Features() const { return api_.State().features; }
  int CurrentProfile() const { return api_.State().currentProfile; }
  QList<uint> PollingRates() const { return api_.State().pollingRates; }
  IDeviceApi& Api() const { return api_; }

 public Q_SLOTS:
  ApiProfileList ListProfiles();
  void SelectProfile(int index);
  int AddProfile();
  int CopyProfile(int index);
  void RenameProfile(int index, const QString& name);
  void DeleteProfile(int index);
  int ImportProfile(const QString& path);
  void ExportProfile(int index, const QString& path);
  void ResetProfile(int index);
  void LinkProfile(int index, const QString& app);
  void UnlinkProfile(int index);
  ApiProfileLinks ProfileLinks();
  QVariantMap GetLighting();
  void SetLighting(const QVariantMap& fields);
  ApiKeyList GetKeys();
  uint GetKey(int key, int layer);
  void SetKey(int key, int layer, uint code);
  QVariantMap GetDpi();
  void SetDpi(const QVariantMap& fields);
  void SetDpiStage(int stage, const QVariantMap& fields);
  uint GetPollingRate();
  void SetPollingRate(uint hz);
  QVariantMap GetAudio();
  void SetAudio(const QVariantMap& fields);
  QVariantMap GetOptions();
  void SetOptions(const QVariantMap& fields);

 Q_SIGNALS:
  void ProfileChanged(int index, const QString& uuid);
  void SettingsChanged(const QString& what);

 private:
  // Sends the failure as the call's error reply; true when there was one.
  bool Refuse(const ApiResult& result);

  QString name_;
  IDeviceApi& api_;
};

// Manager1 on the program's object: an adaptor of the object CProgramBus
// serves.
class CApiManagerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.ruvemo.Brivo75.Manager1")
  Q_PROPERTY(uint ApiVersion READ ApiVersion)
  Q_PROPERTY(QString ActiveApplication READ ActiveApplication)
  Q_PROPERTY(QString FrontAppMethod READ FrontAppMethod)

 public:
  using RowsFn = std::function<ApiDeviceRows()>;
  CApiManagerAdaptor(QObject* parent, RowsFn rows);
  uint ApiVersion() const { return kApiVersion; }
  QString ActiveApplication() const { return activeApplication_; }
  QString FrontAppMethod() const { return frontAppMethod_; }
  // The two properties; false when neither changed.
  bool SetFrontApp(const QString& identity, const QString& method);

 public Q_SLOTS:
  ApiDeviceRows GetDevices() { return rows_(); }

 Q_SIGNALS:
  void DeviceArrived(const QDBusObjectPath& device, const QString& name);
  void DeviceLeft(const QDBusObjectPath& device, const QString& name);

 private:
  RowsFn rows_;
  QString activeApplication_;
  QString frontAppMethod_ = "none";
};

// The device objects and the manager adaptor. Made by CProgramBus on its own
// object; device objects are served while the program owns its name.
class CProgramApi {
 public:
  CProgramApi(QDBusConnection bus, QObject* root);
  ~CProgramApi();

  // Serves the device objects (called once the program object is served) or
  // withdraws them.
  void Serve(bool serve);
  // Adds the device object `name` (its api outlives it or is removed first);
  // the same name again replaces the api.
  void AddDevice(const QString& name, IDeviceApi& api);
  void RemoveDevice(const QString& name);
  CDeviceBusObject* Device(const QString& name) const;

  // Signals (nothing when the object is not there or not served).
  void DeviceConnected(const QString& name, bool connected);
  void ProfileChanged(const QString& name, int index, const QString& uuid);
  void SettingsChanged(const QString& name, const QString& what);
  // Manager1's ActiveApplication (the identity of the application in front,
  // "" when none or not known) and FrontAppMethod ("none", "x11", ...);
  // PropertiesChanged goes out for those that changed.
  void SetFrontApp(const QString& identity, const QString& method);
  QString ActiveApplication() const { return manager_->ActiveApplication(); }

  ApiDeviceRows Rows() const;

 private:
  void Register(const QString& name, CDeviceBusObject& object);

  QDBusConnection bus_;
  CApiManagerAdaptor* manager_ = nullptr;  // owned by the root object
  std::map<QString, std::unique_ptr<CDeviceBusObject>> devices_;
  QStringList order_;
  bool serving_ = false;
};
