/*
 * Claims the program's single-instance name on the session bus and relays incoming calls to a
 * handler. ClaimInstance first exports this object, including the Manager1 adaptor that
 * CProgramApi attaches to it, and then asks for the service name without queueing or replacement.
 * Winning the name starts serving the device objects; losing it withdraws the object again. The
 * slots forward to handler_ when one is set and return empty values otherwise. Release undoes the
 * claim.
 */
#include "platform/qt/program_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>

#include "platform/debug_output.h"

// The field order is kind, connection, visible, and operator>> reads them back in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const BusDeviceEntry& entry) {
  argument.beginStructure();
  argument << entry.kind << entry.connection << entry.visible;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusDeviceEntry& entry) {
  argument.beginStructure();
  argument >> entry.kind >> entry.connection >> entry.visible;
  argument.endStructure();
  return argument;
}

CProgramBus::CProgramBus(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent), bus_(bus), service_(std::move(service)) {
  qDBusRegisterMetaType<BusDeviceEntry>();
  qDBusRegisterMetaType<BusDeviceList>();
  // Created with this as root, so its Manager1 adaptor is exported along with this object through
  // ExportAdaptors.
  api_ = std::make_unique<CProgramApi>(bus_, this);
}

CProgramBus::~CProgramBus() { Release(); }

CProgramBus::Claim CProgramBus::ClaimInstance() {
  if (!bus_.isConnected()) {
    DebugOutput("D-Bus: no session bus, running as the only instance");
    return Claim::kNoBus;
  }
  owns_object_ = bus_.registerObject(kProgramBusPath, this,
                                     QDBusConnection::ExportScriptableSlots |
                                         QDBusConnection::ExportScriptableSignals |
                                         QDBusConnection::ExportAdaptors);
  if (!owns_object_) {
    // The path is taken inside this very connection: an earlier object of our
    // own still holds it; the name decides all the same.
    DebugOutput("D-Bus: the program object could not be registered");
  }
  QDBusConnectionInterface* daemon = bus_.interface();
  // Without the daemon interface no name can be requested, so the bus counts as absent.
  if (daemon == nullptr) return Claim::kNoBus;
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      daemon->registerService(service_, QDBusConnectionInterface::DontQueueService,
                              QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid()) {
    DebugOutputF("D-Bus: name request failed: %s", qPrintable(reply.error().message()));
    // A bus that cannot give names is no bus to be a single instance on.
    return Claim::kNoBus;
  }
  // Only the owner of the name serves the device objects. Any other answer means another instance
  // holds it.
  if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
    owns_name_ = true;
    api_->Serve(true);
    DebugOutputF("软件标示：%s", qPrintable(service_));
    return Claim::kFirst;
  }
  // The losing instance withdraws its object so that it exposes nothing on the shared path.
  if (owns_object_) {
    bus_.unregisterObject(kProgramBusPath);
    owns_object_ = false;
  }
  return Claim::kOtherRuns;
}

void CProgramBus::Release() {
  // Device objects are withdrawn first, then the name is given up, then the program object is
  // unregistered. The flags make repeat calls, such as Release followed by the destructor, do
  // nothing.
  api_->Serve(false);
  if (owns_name_) {
    if (bus_.interface() != nullptr) bus_.interface()->unregisterService(service_);
    owns_name_ = false;
  }
  if (owns_object_) {
    bus_.unregisterObject(kProgramBusPath);
    owns_object_ = false;
  }
}

void CProgramBus::BroadcastLightControl(int wParam, int lParam) {
  // The signal goes out whenever the bus is connected, whether or not this instance owns the name.
  if (!bus_.isConnected()) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(kProgramBusPath, kProgramBusInterface, "LightControlChanged");
  signal << wParam << lParam;
  bus_.send(signal);
}

bool CProgramBus::ActivateRunningInstance(QDBusConnection bus, int timeoutMs,
                                          const QString& service) {
  if (!bus.isConnected()) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, kProgramBusPath, kProgramBusInterface, "Activate");
  // Blocks for up to timeoutMs. An error reply or a timeout gives false, and so does a missing
  // instance.
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}

void CProgramBus::Activate() {
  // Activation reaches the handler as the fixed pair (0, 1).
  if (handler_ != nullptr) handler_->OnInstanceMessage(0, 1);
}

void CProgramBus::UpdateStatus(int wParam, int lParam) {
  if (handler_ != nullptr) handler_->OnUpdateStatus(wParam, lParam);
}

void CProgramBus::RequestLightControl(int wParam, int lParam) {
  if (handler_ != nullptr) handler_->OnLightControlRequest(wParam, lParam);
}

QByteArray CProgramBus::QueryWorkTool() {
  // An empty array is the answer when no handler is set.
  return handler_ != nullptr ? handler_->OnWorkToolQuery() : QByteArray();
}

BusDeviceList CProgramBus::ListDevices() {
  return handler_ != nullptr ? handler_->OnListDevices() : BusDeviceList();
}

void CProgramBus::GameStart(int wParam, int lParam) { Game(GameMessage::kStart, wParam, lParam); }
void CProgramBus::GameEnd(int wParam, int lParam) { Game(GameMessage::kEnd, wParam, lParam); }
void CProgramBus::GameKill(int wParam, int lParam) { Game(GameMessage::kKill, wParam, lParam); }
void CProgramBus::GameDeath(int wParam, int lParam) { Game(GameMessage::kDeath, wParam, lParam); }

void CProgramBus::Game(GameMessage which, int wParam, int lParam) {
  // The four game slots share this path and differ only in the GameMessage they pass.
  if (handler_ != nullptr) handler_->OnGameMessage(which, wParam, lParam);
}
