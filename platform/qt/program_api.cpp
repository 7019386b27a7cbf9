/*
 * Carries scripting calls between the session bus and each device's IDeviceApi. The marshalling
 * operators write and read each row struct field by field, and RegisterApiTypes makes these types
 * known to Qt D-Bus once. CApiFields reads a{sv} arguments key by key, keeping the first failure
 * and refusing untaken keys in Finish. Each CDeviceBusObject slot forwards to the api and passes
 * the result through Refuse, which runs AfterCall and turns a failure into an error reply plus an
 * empty, 0 or -1 return value. CProgramApi keeps device objects by name in the order they were
 * added, exports them only while serving, and emits the manager's and devices' signals and
 * PropertiesChanged.
 */
#include "platform/qt/program_api.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <climits>

#include "platform/debug_output.h"
#include "platform/qt/program_bus.h"

// For example, "mouse" gives "/org/ruvemo/Brivo75/devices/mouse"; the name is used as it is, so it
// must already be a valid path element.
QString DeviceObjectPath(const QString& name) {
  return QString(kApiDevicesPath) + QLatin1Char('/') + name;
}

QString ApiErrorName(ApiError error) {
  // By the order of ApiError.
  static const char* const kNames[] = {nullptr,   "InvalidArgument", "NotSupported", "NoDevice",
                                       "Refused", "Failed",          "Busy"};
  // The enum value indexes the table directly, so the table must grow with ApiError. kNone is 0
  // and maps to nullptr, which gives an empty string; kBusy is 6 and gives
  // "org.ruvemo.Brivo75.Error.Busy".
  const char* name = kNames[static_cast<int>(error)];
  return name != nullptr ? QString("org.ruvemo.Brivo75.Error.") + name : QString();
}

// ---------------------------------------------------------------------------
// Marshalling

QDBusArgument& operator<<(QDBusArgument& a, const ApiProfileEntry& e) {
  // The write order must match the read order in operator>> and the (ssb) signature, or replies
  // decode into the wrong fields.
  a.beginStructure();
  a << e.uuid << e.name << e.selected;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ApiProfileEntry& e) {
  a.beginStructure();
  a >> e.uuid >> e.name >> e.selected;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ApiProfileLink& e) {
  a.beginStructure();
  a << e.linked << e.app;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ApiProfileLink& e) {
  a.beginStructure();
  a >> e.linked >> e.app;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ApiKeyEntry& e) {
  a.beginStructure();
  a << e.key << e.main << e.fn << e.defaultCode;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ApiKeyEntry& e) {
  a.beginStructure();
  a >> e.key >> e.main >> e.fn >> e.defaultCode;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ApiDeviceRow& e) {
  a.beginStructure();
  // This field order is the (osisbiss) signature that GetDevices replies with; operator>> below
  // reads it back in the same order.
  a << e.path << e.name << e.kind << e.connection << e.connected << e.battery << e.profileUuid
    << e.profileName;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ApiDeviceRow& e) {
  a.beginStructure();
  a >> e.path >> e.name >> e.kind >> e.connection >> e.connected >> e.battery >> e.profileUuid >>
      e.profileName;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ApiKeyColour& e) {
  a.beginStructure();
  a << e.key << e.colour;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ApiKeyColour& e) {
  a.beginStructure();
  a >> e.key >> e.colour;
  a.endStructure();
  return a;
}

void RegisterApiTypes() {
  // A function-local static runs the lambda only on the first call. Each constructor below can
  // therefore call RegisterApiTypes without registering anything twice.
  static const bool done = [] {
    qDBusRegisterMetaType<ApiKeyColour>();
    qDBusRegisterMetaType<ApiKeyColourList>();
    qDBusRegisterMetaType<ApiProfileEntry>();
    qDBusRegisterMetaType<ApiProfileList>();
    qDBusRegisterMetaType<ApiProfileLink>();
    qDBusRegisterMetaType<ApiProfileLinks>();
    qDBusRegisterMetaType<ApiKeyEntry>();
    qDBusRegisterMetaType<ApiKeyList>();
    qDBusRegisterMetaType<ApiDeviceRow>();
    qDBusRegisterMetaType<ApiDeviceRows>();
    // The plain lists are registered too, so that values like the PollingRates property
    // (QList<uint>) can travel as D-Bus arrays.
    qDBusRegisterMetaType<QList<uint>>();
    qDBusRegisterMetaType<QList<int>>();
    qDBusRegisterMetaType<QList<bool>>();
    // The manager's signals carry object paths: without the type known the
    // adaptor drops them with a warning.
    qRegisterMetaType<QDBusObjectPath>();
    return true;
  }();
  (void)done;
}

namespace {

bool IsInteger(const QVariant& v) {
  // Each D-Bus integer type (byte, int16, uint16, int32, uint32, int64, uint64) arrives as one of
  // these metatypes. Bool, Double and strings fall to default and are refused as "must be a
  // number".
  switch (v.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

// An integer variant's value; ULongLong past the signed range reads as the
// largest, which every range check refuses.
long long IntegerOf(const QVariant& v) {
  if (v.metaType().id() == QMetaType::ULongLong) {
    const qulonglong u = v.toULongLong();
    return u > static_cast<qulonglong>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
  }
  // Every other integer type fits in long long, so toLongLong returns it unchanged.
  return v.toLongLong();
}

}  // namespace

// ---------------------------------------------------------------------------
// CApiFields

const QVariant* CApiFields::Find(const char* key) {
  // A key counts as taken as soon as it is looked up, even if its value then fails a check. That
  // way Finish reports the type or range failure rather than also calling the key unknown.
  auto it = fields_.constFind(QString::fromLatin1(key));
  if (it == fields_.constEnd()) return nullptr;
  taken_ << it.key();
  return &it.value();
}

void CApiFields::Fail(QString message) {
  // Only the first failure is kept, so the error reply names the earliest problem and later checks
  // cannot overwrite it.
  if (failure_.Ok()) failure_ = ApiResult::Fail(ApiError::kInvalidArgument, std::move(message));
}

std::optional<int> CApiFields::TakeInt(const char* key, long long min, long long max) {
  const QVariant* v = Find(key);
  // A missing key gives nullopt without a failure. Callers tell "absent" from "refused" only
  // through Failed().
  if (v == nullptr) return std::nullopt;
  if (!IsInteger(*v)) {
    Fail(QString("%1 must be a number").arg(key));
    return std::nullopt;
  }
  const long long n = IntegerOf(*v);
  // Example: TakeInt("x", 0, 100) on 150 fails with "x 150 is outside 0 to 100". Callers pass
  // bounds within int's range, since the value is then cast to int.
  if (n < min || n > max) {
    Fail(QString("%1 %2 is outside %3 to %4").arg(key).arg(n).arg(min).arg(max));
    return std::nullopt;
  }
  return static_cast<int>(n);
}

std::optional<bool> CApiFields::TakeBool(const char* key) {
  const QVariant* v = Find(key);
  if (v == nullptr) return std::nullopt;
  // Only a real D-Bus boolean is accepted; an integer 0 or 1 is refused.
  if (v->metaType().id() != QMetaType::Bool) {
    Fail(QString("%1 must be a boolean").arg(key));
    return std::nullopt;
  }
  return v->toBool();
}

std::optional<QList<uint>> CApiFields::TakeUIntList(const char* key, int maxCount, uint min,
                                                    uint max) {
  const QVariant* v = Find(key);
  if (v == nullptr) return std::nullopt;
  QList<uint> values;
  // Over the bus, an array inside a variant arrives as a QDBusArgument. The signature check
  // refuses any other array type, such as "ai" or "as", before decoding.
  if (v->canConvert<QDBusArgument>() && v->metaType() == QMetaType::fromType<QDBusArgument>()) {
    const QDBusArgument arg = v->value<QDBusArgument>();
    if (arg.currentSignature() != "au") {
      Fail(QString("%1 must be an array of uint32 (au)").arg(key));
      return std::nullopt;
    }
    arg >> values;
  } else if (v->metaType() == QMetaType::fromType<QList<uint>>()) {
    values = v->value<QList<uint>>();
  } else {
    Fail(QString("%1 must be an array of uint32 (au)").arg(key));
    return std::nullopt;
  }
  // An empty array is refused, as is an overlong one. For example, with maxCount 5, six values
  // fail with "x must hold 1 to 5 values".
  if (values.isEmpty() || values.size() > maxCount) {
    Fail(QString("%1 must hold 1 to %2 values").arg(key).arg(maxCount));
    return std::nullopt;
  }
  for (qsizetype i = 0; i < values.size(); ++i) {
    // The first entry out of range is reported with its index, e.g. "x[2] 900 is outside 0 to
    // 255".
    if (values[i] < min || values[i] > max) {
      Fail(QString("%1[%2] %3 is outside %4 to %5")
               .arg(key)
               .arg(i)
               .arg(values[i])
               .arg(min)
               .arg(max));
      return std::nullopt;
    }
  }
  return values;
}

void CApiFields::RefuseKey(const char* key) {
  // Find also marks the key as taken, so a read-only key that is present gives "cannot be set"
  // instead of "unknown key". An absent key is no failure.
  if (Find(key) != nullptr) Fail(QString("%1 cannot be set").arg(key));
}

ApiResult CApiFields::Finish() {
  // A failure recorded by a Take call wins over unknown keys. QVariantMap iterates in sorted key
  // order, so the alphabetically first untaken key is the one named.
  if (!failure_.Ok()) return failure_;
  for (auto it = fields_.constBegin(); it != fields_.constEnd(); ++it) {
    if (!taken_.contains(it.key()))
      return ApiResult::Fail(ApiError::kInvalidArgument, QString("unknown key '%1'").arg(it.key()));
  }
  return ApiResult::Success();
}

// ---------------------------------------------------------------------------
// CDeviceBusObject

CDeviceBusObject::CDeviceBusObject(QString name, IDeviceApi& api, QObject* parent)
    : QObject(parent), name_(std::move(name)), api_(api) {
  // Registration must happen before any slot marshals the custom row types.
  RegisterApiTypes();
}

bool CDeviceBusObject::Refuse(const ApiResult& result) {
  // AfterCall runs for success and failure alike, before the slot returns, so before the reply is
  // sent.
  api_.AfterCall();
  if (result.Ok()) return false;
  DebugOutputF("D-Bus: %s: %s", qPrintable(name_), qPrintable(result.message));
  // When the slot is called directly from C++ rather than over the bus, the failure is only
  // logged. The caller then sees the empty value the slot returns.
  if (calledFromDBus()) sendErrorReply(ApiErrorName(result.error), result.message);
  return true;
}

ApiProfileList CDeviceBusObject::ListProfiles() {
  ApiProfileList out;
  // The api fills out only on success. On failure an empty list is returned alongside the error
  // reply.
  return Refuse(api_.ListProfiles(out)) ? ApiProfileList() : out;
}

void CDeviceBusObject::SelectProfile(int index) { Refuse(api_.SelectProfile(index)); }

int CDeviceBusObject::AddProfile() {
  int index = -1;
  // -1 stands for "no index" whenever the api refuses.
  return Refuse(api_.AddProfile(index)) ? -1 : index;
}

int CDeviceBusObject::CopyProfile(int index) {
  int copy = -1;
  return Refuse(api_.CopyProfile(index, copy)) ? -1 : copy;
}

void CDeviceBusObject::RenameProfile(int index, const QString& name) {
  Refuse(api_.RenameProfile(index, name));
}

void CDeviceBusObject::DeleteProfile(int index) { Refuse(api_.DeleteProfile(index)); }

int CDeviceBusObject::ImportProfile(const QString& path) {
  int index = -1;
  return Refuse(api_.ImportProfile(path, index)) ? -1 : index;
}

void CDeviceBusObject::ExportProfile(int index, const QString& path) {
  Refuse(api_.ExportProfile(index, path));
}

void CDeviceBusObject::ResetProfile(int index) { Refuse(api_.ResetProfile(index)); }

void CDeviceBusObject::LinkProfile(int index, const QString& app) {
  Refuse(api_.LinkProfile(index, app));
}

void CDeviceBusObject::UnlinkProfile(int index) { Refuse(api_.UnlinkProfile(index)); }

ApiProfileLinks CDeviceBusObject::ProfileLinks() {
  ApiProfileLinks out;
  return Refuse(api_.ProfileLinks(out)) ? ApiProfileLinks() : out;
}

QVariantMap CDeviceBusObject::GetLighting() {
  QVariantMap out;
  return Refuse(api_.GetLighting(out)) ? QVariantMap() : out;
}

void CDeviceBusObject::SetLighting(const QVariantMap& fields) { Refuse(api_.SetLighting(fields)); }

ApiKeyList CDeviceBusObject::GetKeys() {
  ApiKeyList out;
  return Refuse(api_.GetKeys(out)) ? ApiKeyList() : out;
}

uint CDeviceBusObject::GetKey(int key, int layer) {
  ApiKeyList keys;
  // The key table is fetched first, so a device-level failure (no device, busy) is reported before
  // the layer and key are checked. When a later check fails, AfterCall runs a second time through
  // the second Refuse.
  if (Refuse(api_.GetKeys(keys))) return 0;
  if (layer != 0 && layer != 1) {
    Refuse(ApiResult::Fail(ApiError::kInvalidArgument,
                           QString("layer %1 is neither 0 (main) nor 1 (Fn)").arg(layer)));
    return 0;
  }
  // Layer 1 is accepted only when the device's features list "fnlayer".
  if (layer == 1 && !api_.State().features.contains("fnlayer")) {
    Refuse(ApiResult::Fail(ApiError::kNotSupported, "the device has no Fn layer"));
    return 0;
  }
  for (const ApiKeyEntry& e : keys)
    if (e.key == key) return layer == 0 ? e.main : e.fn;
  // No entry matched, so the key id is unknown to the device; 0 is returned with the error.
  Refuse(ApiResult::Fail(ApiError::kInvalidArgument, QString("the device has no key %1").arg(key)));
  return 0;
}

void CDeviceBusObject::SetKey(int key, int layer, uint code) {
  Refuse(api_.SetKey(key, layer, code));
}

QVariantMap CDeviceBusObject::GetDpi() {
  QVariantMap out;
  return Refuse(api_.GetDpi(out)) ? QVariantMap() : out;
}

void CDeviceBusObject::SetDpi(const QVariantMap& fields) { Refuse(api_.SetDpi(fields)); }

void CDeviceBusObject::SetDpiStage(int stage, const QVariantMap& fields) {
  Refuse(api_.SetDpiStage(stage, fields));
}

uint CDeviceBusObject::GetPollingRate() {
  uint hz = 0;
  // 0 Hz is returned when the api refuses.
  return Refuse(api_.GetPollingRate(hz)) ? 0 : hz;
}

void CDeviceBusObject::SetPollingRate(uint hz) { Refuse(api_.SetPollingRate(hz)); }

QVariantMap CDeviceBusObject::GetAudio() {
  QVariantMap out;
  return Refuse(api_.GetAudio(out)) ? QVariantMap() : out;
}

void CDeviceBusObject::SetAudio(const QVariantMap& fields) { Refuse(api_.SetAudio(fields)); }

QVariantMap CDeviceBusObject::GetOptions() {
  QVariantMap out;
  return Refuse(api_.GetOptions(out)) ? QVariantMap() : out;
}

void CDeviceBusObject::SetOptions(const QVariantMap& fields) { Refuse(api_.SetOptions(fields)); }

ApiKeyColourList CDeviceBusObject::GetKeyColours() {
  ApiKeyColourList out;
  return Refuse(api_.GetKeyColours(out)) ? ApiKeyColourList() : out;
}

void CDeviceBusObject::SetKeyColours(const ApiKeyColourList& colours) {
  Refuse(api_.SetKeyColours(colours));
}

QVariantMap CDeviceBusObject::GetShootAssist(int gun) {
  QVariantMap out;
  return Refuse(api_.GetShootAssist(gun, out)) ? QVariantMap() : out;
}

void CDeviceBusObject::SetShootBullet(int gun, int bullet, const QVariantMap& fields) {
  Refuse(api_.SetShootBullet(gun, bullet, fields));
}

void CDeviceBusObject::ResetShootGun(int gun) { Refuse(api_.ResetShootGun(gun)); }

// ---------------------------------------------------------------------------
// Manager1 and the registry

CApiManagerAdaptor::CApiManagerAdaptor(QObject* parent, RowsFn rows)
    : QDBusAbstractAdaptor(parent), rows_(std::move(rows)) {
  RegisterApiTypes();
}

bool CApiManagerAdaptor::SetFrontApp(const QString& identity, const QString& method) {
  if (identity == activeApplication_ && method == frontAppMethod_) return false;
  activeApplication_ = identity;
  frontAppMethod_ = method;
  return true;
}

CProgramApi::CProgramApi(QDBusConnection bus, QObject* root) : bus_(std::move(bus)) {
  RegisterApiTypes();
  // The adaptor is parented to root, which owns and deletes it. The lambda captures this, so
  // GetDevices on Manager1 answers with this object's Rows().
  manager_ = new CApiManagerAdaptor(root, [this] { return Rows(); });
}

// Withdraws every device object from the bus before the map that owns them is destroyed.
CProgramApi::~CProgramApi() { Serve(false); }

void CProgramApi::Register(const QString& name, CDeviceBusObject& object) {
  // Each device object is exported with all its slots, signals and properties under its own path.
  // A failure is only logged, and serving goes on.
  if (!bus_.registerObject(DeviceObjectPath(name), &object,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                               QDBusConnection::ExportAllProperties))
    DebugOutputF("D-Bus: the object of %s could not be registered", qPrintable(name));
}

void CProgramApi::Serve(bool serve) {
  // Does nothing when the state is unchanged. Without a connection serving_ stays false, so a
  // later AddDevice does not register either.
  if (serve == serving_ || !bus_.isConnected()) return;
  serving_ = serve;
  // Devices are registered and unregistered in the order they were added.
  for (const QString& name : order_) {
    if (serve)
      Register(name, *devices_[name]);
    else
      bus_.unregisterObject(DeviceObjectPath(name));
  }
}

void CProgramApi::AddDevice(const QString& name, IDeviceApi& api) {
  // Removing first unregisters a previous object of the same name, whose path would otherwise
  // still be occupied. It also moves that name to the end of order_.
  RemoveDevice(name);
  auto object = std::make_unique<CDeviceBusObject>(name, api);
  if (serving_) Register(name, *object);
  // The object was registered before the move; moving the unique_ptr keeps the object's address,
  // so the registration stays valid.
  devices_[name] = std::move(object);
  order_ << name;
}

void CProgramApi::RemoveDevice(const QString& name) {
  auto it = devices_.find(name);
  if (it == devices_.end()) return;
  if (serving_) bus_.unregisterObject(DeviceObjectPath(name));
  devices_.erase(it);
  order_.removeAll(name);
}

CDeviceBusObject* CProgramApi::Device(const QString& name) const {
  auto it = devices_.find(name);
  return it != devices_.end() ? it->second.get() : nullptr;
}

void CProgramApi::DeviceConnected(const QString& name, bool connected) {
  // Only known devices are announced, and only while serving. The signals go out on Manager1 from
  // the program object.
  if (!serving_ || Device(name) == nullptr) return;
  const QDBusObjectPath path(DeviceObjectPath(name));
  if (connected)
    emit manager_->DeviceArrived(path, name);
  else
    emit manager_->DeviceLeft(path, name);
}

void CProgramApi::ProfileChanged(const QString& name, int index, const QString& uuid) {
  if (CDeviceBusObject* object = Device(name); object != nullptr && serving_)
    emit object->ProfileChanged(index, uuid);
}

void CProgramApi::SettingsChanged(const QString& name, const QString& what) {
  if (CDeviceBusObject* object = Device(name); object != nullptr && serving_)
    emit object->SettingsChanged(what);
}

void CProgramApi::SetFrontApp(const QString& identity, const QString& method) {
  QVariantMap changed;
  // The changed map is built before manager_->SetFrontApp stores the new values, because comparing
  // afterwards would find nothing changed. Example: identity moving from "a" to "b" with the
  // method unchanged gives a map holding only ActiveApplication.
  if (identity != manager_->ActiveApplication()) changed["ActiveApplication"] = identity;
  if (method != manager_->FrontAppMethod()) changed["FrontAppMethod"] = method;
  // The values are stored even when not serving, so later property reads see them. Only the signal
  // is skipped.
  if (!manager_->SetFrontApp(identity, method) || !serving_ || !bus_.isConnected()) return;
  // The signal follows the standard Properties signature: the interface name, the map of changed
  // values and an empty list of invalidated names.
  QDBusMessage signal = QDBusMessage::createSignal(
      kProgramBusPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
  signal << QString(kApiManagerInterface) << changed << QStringList();
  if (!bus_.send(signal)) DebugOutput("D-Bus: PropertiesChanged of Manager1 not sent");
}

ApiDeviceRows CProgramApi::Rows() const {
  ApiDeviceRows rows;
  for (const QString& name : order_) {
    // at() relies on order_ and devices_ holding the same names, which AddDevice and RemoveDevice
    // keep in step. State() is read once per device for the whole row.
    const ApiDeviceState s = devices_.at(name)->Api().State();
    rows.push_back({QDBusObjectPath(DeviceObjectPath(name)), name, s.kind, s.connection,
                    s.connected, s.battery, s.profileUuid, s.profileName});
  }
  return rows;
}
