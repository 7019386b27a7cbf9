// ruvemoctl's setting and profile commands while the program runs: the same commands
// through the program's scripting interface on the session bus
// (docs/DBUS.md), so that the page, the stored profile and the device stay in
// step and nothing interleaves on the device. The options are checked as on
// the direct route, and what is printed and the exit statuses are the same:
// the program's refusals exit with 2, a device that is not there with 1.
//
// The calls are made in the child process of bus_child.h; their replies come
// back as JSON.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QString>
#include <QVariant>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ctl/bus_child.h"
#include "ctl/ctl_commands.h"
#include "ctl/ctl_common.h"
#include "ctl/settings_view.h"
#include "platform/qt/program_bus.h"

namespace {

// Each device's object lies below this path, at /devices/ followed by the device name, as the
// CProgramCalls constructor builds it.
constexpr const char* kManagerPath = "/org/ruvemo/Brivo75";
constexpr const char* kManagerInterface = "org.ruvemo.Brivo75.Manager1";
constexpr const char* kDeviceInterface = "org.ruvemo.Brivo75.Device1";
// FailureOf tells a missing device apart from every other error by the name made of this prefix
// and NoDevice.
constexpr const char* kErrorPrefix = "org.ruvemo.Brivo75.Error.";
// A change waits for the device as long as on the page: at most its reply
// time-outs, well below this.
constexpr int kCallTimeoutMs = 20000;

// ---- Replies as JSON ----

Json::Value ToJson(const QVariant& v);

// Walks an argument that is still in its marshalled form, recursing into arrays, structures and
// maps. Each begin call has to be matched by its end call before the next element can be read, so
// every branch closes what it opened. Structures become JSON arrays, which is why reply rows such
// as keys and profiles are read by position further down.
Json::Value ArgumentToJson(const QDBusArgument& a) {
  switch (a.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
      return ToJson(a.asVariant());
    case QDBusArgument::ArrayType: {
      Json::Value out(Json::arrayValue);
      a.beginArray();
      while (!a.atEnd()) out.append(ArgumentToJson(a));
      a.endArray();
      return out;
    }
    case QDBusArgument::StructureType: {
      Json::Value out(Json::arrayValue);
      a.beginStructure();
      while (!a.atEnd()) out.append(ArgumentToJson(a));
      a.endStructure();
      return out;
    }
    case QDBusArgument::MapType: {
      Json::Value out(Json::objectValue);
      a.beginMap();
      while (!a.atEnd()) {
        a.beginMapEntry();
        // The key is converted like any other value and then read as a string; a later entry with
        // the same key replaces the earlier one.
        const Json::Value key = ArgumentToJson(a);
        out[key.asString()] = ArgumentToJson(a);
        a.endMapEntry();
      }
      a.endMap();
      return out;
    }
    // A type not handled here becomes null instead of stopping the conversion of the rest of the
    // reply.
    default:
      return Json::nullValue;
  }
}

// The wrapper types are unwrapped first, because a variant or a still-marshalled argument reports
// its wrapper's type, not the type of what it carries.
Json::Value ToJson(const QVariant& v) {
  const int type = v.userType();
  if (type == qMetaTypeId<QDBusVariant>()) return ToJson(v.value<QDBusVariant>().variant());
  if (type == qMetaTypeId<QDBusArgument>()) return ArgumentToJson(v.value<QDBusArgument>());
  if (type == qMetaTypeId<QDBusObjectPath>())
    return v.value<QDBusObjectPath>().path().toStdString();
  switch (type) {
    case QMetaType::Bool:
      return v.toBool();
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
      // Signed values widen to 64 bits and unsigned ones stay unsigned, so the sign the program
      // sent survives; a colour sent as the unsigned 0xFF8000 arrives as 16744448.
      return Json::Int64(v.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return Json::UInt64(v.toULongLong());
    case QMetaType::Double:
      return v.toDouble();
    case QMetaType::QString:
      return v.toString().toStdString();
    case QMetaType::QByteArray: {
      Json::Value out(Json::arrayValue);
      // Each byte is cast to uint8_t first, so 0xFF becomes 255 and not -1 where char is signed.
      for (const char c : v.toByteArray()) out.append(static_cast<uint8_t>(c));
      return out;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      Json::Value out(Json::arrayValue);
      for (const QVariant& item : v.toList()) out.append(ToJson(item));
      return out;
    }
    case QMetaType::QVariantMap: {
      Json::Value out(Json::objectValue);
      const QVariantMap map = v.toMap();
      for (auto it = map.begin(); it != map.end(); ++it)
        out[it.key().toStdString()] = ToJson(it.value());
      return out;
    }
    // Types not listed here, such as float, become null, and Int() then reads them as 0.
    default:
      return Json::nullValue;
  }
}

// ---- Calls ----

// The calls of one command, made in the child: each returns its reply's
// first argument; the first error ends the command with it.
class CProgramCalls {
 public:
  // The device name is appended as given, so "mouse" addresses kManagerPath + "/devices/mouse".
  // The connection is borrowed, so it has to outlive the object.
  CProgramCalls(QDBusConnection& bus, const std::string& device)
      : bus_(bus), path_(std::string(kManagerPath) + "/devices/" + device) {}

  // Once recorded, an error stays: each later Call returns null without sending anything, so the
  // rest of a command's steps are skipped.
  bool Failed() const { return !error_.isNull(); }
  const Json::Value& Error() const { return error_; }

  // Whether the program serves the scripting interface (version 1 or later).
  bool ServesSettings() {
    // Read through the standard Properties interface, which takes the interface name and the
    // property name as its arguments.
    const Json::Value version =
        Call(kManagerPath, "org.freedesktop.DBus.Properties", "Get",
             {QString::fromLatin1(kManagerInterface), QStringLiteral("ApiVersion")});
    // A failed call, a value that is not an integer, or a version below 1 all count as not served;
    // the error is cleared so the object no longer reads as failed.
    if (Failed() || !version.isIntegral() || version.asInt64() < 1) {
      error_ = Json::nullValue;
      return false;
    }
    // Kept for Version(); linking profiles to applications needs version 2 or later.
    version_ = version.asInt64();
    return true;
  }
  // The interface's version (ServesSettings reads it).
  long long Version() const { return version_; }

  // Device1.method(arguments) on the device's object.
  Json::Value Device(const char* method, const QList<QVariant>& arguments = {}) {
    return Call(path_, kDeviceInterface, method, arguments);
  }

 private:
  Json::Value Call(const std::string& path, const char* interface, const char* method,
                   const QList<QVariant>& arguments) {
    // Skipping after a failure keeps the first error; without this check, a later error would
    // overwrite its name and message.
    if (Failed()) return Json::nullValue;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kProgramBusService), QString::fromStdString(path),
        QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(arguments);
    // Blocks until the reply arrives or the time-out passes; a time-out comes back as an error
    // message and is recorded like a refusal.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    // Any message other than a method reply, whether an error or a timed-out call, fills error_,
    // and from then on Failed() is true.
    if (reply.type() != QDBusMessage::ReplyMessage) {
      error_["name"] = reply.errorName().toStdString();
      error_["message"] = reply.errorMessage().toStdString();
      return Json::nullValue;
    }
    // Only the first reply argument is converted; a method that returns nothing gives null, which
    // does not count as a failure.
    return reply.arguments().isEmpty() ? Json::Value() : ToJson(reply.arguments().first());
  }

  QDBusConnection& bus_;
  std::string path_;
  long long version_ = 0;
  // Null until a call fails, then an object holding the error's name and message.
  Json::Value error_;
};

// What a command's calls came to: {"values": [...]}, {"error": {...}}, or
// {"unserved": true} when the program does not serve the interface.
using CallsWork = std::function<Json::Value(CProgramCalls&)>;

// Runs the command's calls in the bus child and parses the JSON text it sends back. The work runs
// in a forked child, so whatever it changes in captured variables stays there; only the returned
// document reaches this process.
Json::Value RunCalls(const std::string& device, const CallsWork& work) {
  const std::string text = RunInBusChild(
      [&](QDBusConnection& bus) {
        Json::Value result;
        // Having no session bus at all is treated like a program without the interface, so the
        // caller can fall back instead of failing.
        if (!bus.isConnected()) {
          result["unserved"] = true;
        } else {
          CProgramCalls calls(bus, device);
          if (!calls.ServesSettings()) {
            result["unserved"] = true;
          } else {
            const Json::Value values = work(calls);
            // A failed call discards any values gathered so far; only the first error is passed
            // on.
            if (calls.Failed())
              result["error"] = calls.Error();
            else
              result["values"] = values;
          }
        }
        // The child always answers with a non-empty document, so empty text in the parent means
        // that the child ended or was killed without answering.
        return Json::FastWriter().write(result);
      },
      kCallTimeoutMs + 2000);
  Json::Value result;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  // Empty or unparsable text becomes null, which FailureOf reports as the program not answering.
  if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &result, &errors))
    return Json::nullValue;
  return result;
}

// A program without the scripting interface: the command is not served.
constexpr int kUnserved = -1;

// The exit status of a failed command; kCtlExitOk when `result` has values.
int FailureOf(const Json::Value& result) {
  // The checks run in this order because an unserved result carries neither values nor an error.
  if (result.isMember("unserved")) return kUnserved;
  if (result.isNull()) return CtlFail("the running program did not answer on the session bus");
  if (result.isMember("values")) return kCtlExitOk;
  const Json::Value& error = result["error"];
  const std::string name = error["name"].asString();
  const std::string message = error["message"].asString();
  // The program's message is preferred; the bare error name is shown only when the message is
  // empty.
  const std::string text = "the running program: " + (message.empty() ? name : message);
  // A missing device exits 1, as on the direct route; every other error, a time-out included,
  // exits 2 through CtlFail.
  if (name == std::string(kErrorPrefix) + "NoDevice") {
    std::fprintf(stderr, "ruvemoctl: %s\n", text.c_str());
    return kCtlExitNotPresent;
  }
  return CtlFail(text);
}

// A missing or non-integer value reads as 0 instead of throwing, and a 64-bit value is cut down to
// int.
int Int(const Json::Value& v) { return v.isIntegral() ? static_cast<int>(v.asInt64()) : 0; }

// ---- The commands ----

int Lighting(const CtlArgs& args) {
  // The options are applied to an empty record, and only the options actually given go into the
  // map, so --speed 3 sends just {speed: 3}.
  CtlOptions options;
  std::string why;
  LightInfoRecord asked;
  // Whether the page offers the effect is the program's to check.
  if (!ParseCtlOptions(args, 2, kCtlLightingOptions, options, why) ||
      !ChangeCtlLight(options, asked, why))
    return CtlFail(why);
  QVariantMap change;
  if (options.count("--effect")) change["effect"] = static_cast<int>(asked.SelectItem);
  if (options.count("--brightness")) change["brightness"] = static_cast<int>(asked.Light);
  if (options.count("--speed")) change["speed"] = static_cast<int>(asked.Speed);
  if (options.count("--direction")) change["direction"] = static_cast<int>(asked.Fx);
  if (options.count("--colour"))
    change["colour"] = static_cast<uint>(asked.Red << 16 | asked.Green << 8 | asked.Blue);
  if (options.count("--multicolour")) change["multicolour"] = asked.MultiColor != 0;
  // Without options the map is empty and only GetLighting is called, so the command just shows the
  // current setting.
  const Json::Value result = RunCalls(args[0], [&](CProgramCalls& calls) {
    if (!change.isEmpty()) calls.Device("SetLighting", {change});
    return Json::Value(calls.Device("GetLighting"));
  });
  if (const int status = FailureOf(result); status != kCtlExitOk) return status;
  const Json::Value& values = result["values"];
  LightInfoRecord r;
  r.SelectItem = static_cast<uint8_t>(Int(values["effect"]));
  r.Light = static_cast<uint8_t>(Int(values["brightness"]));
  r.Speed = static_cast<uint8_t>(Int(values["speed"]));
  r.Fx = static_cast<uint8_t>(Int(values["direction"]));
  // Unpacked the same way it was packed, so only the low 24 bits matter.
  const uint32_t colour = static_cast<uint32_t>(Int(values["colour"]));
  r.Red = static_cast<uint8_t>(colour >> 16);
  r.Green = static_cast<uint8_t>(colour >> 8);
  r.Blue = static_cast<uint8_t>(colour);
  r.MultiColor = values["multicolour"].asBool() ? 1 : 0;
  return PrintCtlLighting(r);
}

int Polling(const CtlArgs& args) {
  std::string why;
  // A rate of 0 means that none was given, and then the rate is only read.
  uint hz = 0;
  if (args.size() == 3) {
    // The rate is checked for this device before it is converted, as on the direct route.
    if (CtlPollingOption(args[0], args[2], why) < 0) return CtlFail(why);
    hz = static_cast<uint>(std::stoul(args[2]));
  } else if (args.size() != 2) {
    return CtlFail("polling takes no argument or a rate in Hz");
  }
  const Json::Value result = RunCalls(args[0], [&](CProgramCalls& calls) {
    if (hz != 0) calls.Device("SetPollingRate", {hz});
    return calls.Device("GetPollingRate");
  });
  if (const int status = FailureOf(result); status != kCtlExitOk) return status;
  return PrintCtlPolling(Int(result["values"]));
}

// The options are checked as a set first and then converted without further checks. Fields of one
// stage and fields of the whole device go into separate maps, sent by separate calls with the
// stage first, and GetDpi is called last, so the view shows the state after both changes.
int Dpi(const CtlArgs& args) {
  CtlOptions options;
  std::string why;
  if (!ParseCtlOptions(args, 2, kCtlDpiOptions, options, why) || !CheckCtlDpiOptions(options, why))
    return CtlFail(why);
  QVariantMap stage, whole;
  // Stays -1 without --stage; it is sent only together with a non-empty stage map.
  int stageNumber = -1;
  if (options.count("--stage")) ParseCtlIndex(options.at("--stage"), 4, stageNumber);
  if (options.count("--value")) stage["value"] = static_cast<uint>(std::stoul(options["--value"]));
  if (options.count("--colour")) {
    uint8_t rgb[3] = {};
    ParseCtlColour(options["--colour"], rgb);
    // Packed as 0xRRGGBB, like the lighting colour.
    stage["colour"] = static_cast<uint>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
  }
  if (options.count("--enabled")) stage["enabled"] = options["--enabled"] == "on";
  if (options.count("--count")) whole["count"] = std::stoi(options["--count"]);
  if (options.count("--active")) whole["active"] = std::stoi(options["--active"]);
  const Json::Value result = RunCalls(args[0], [&](CProgramCalls& calls) {
    if (!stage.isEmpty()) calls.Device("SetDpiStage", {stageNumber, stage});
    if (!whole.isEmpty()) calls.Device("SetDpi", {whole});
    return calls.Device("GetDpi");
  });
  if (const int status = FailureOf(result); status != kCtlExitOk) return status;
  const Json::Value& v = result["values"];
  CtlDpiView view;
  view.step = Int(v["step"]);
  view.minimum = Int(v["min"]);
  view.active = Int(v["active"]);
  // The number of stages follows the values array; colours and enabled are indexed in step with
  // it, and a shorter array gives 0 or false for the stages it lacks.
  for (Json::ArrayIndex s = 0; s < v["values"].size(); ++s) {
    const uint32_t colour = static_cast<uint32_t>(Int(v["colours"][s]));
    view.stages.push_back({Int(v["values"][s]), static_cast<uint8_t>(colour >> 16),
                           static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour),
                           v["enabled"][s].asBool()});
  }
  return PrintCtlDpi(view);
}

int Keys(const CtlArgs& args) {
  // Only the keyboard has an Fn layer.
  const bool withFn = args[0] == "keyboard";
  int key = -1;
  std::vector<CtlKeyChange> changes;
  std::string why;
  if (!ParseCtlKeyArgs(args, withFn, key, changes, why)) return CtlFail(why);
  // The keys are read before any change, because a negative code is resolved from that list.
  const Json::Value result = RunCalls(args[0], [&](CProgramCalls& calls) {
    Json::Value keys = calls.Device("GetKeys");
    for (const CtlKeyChange& change : changes) {
      // A negative code takes the fourth entry of the matching key's row, e.g. 5 from a row whose
      // fourth entry is 5; if the key is not listed, 0 is sent.
      int value = change.code;
      for (const Json::Value& row : keys)
        if (Int(row[0]) == key && value < 0) value = Int(row[3]);
      calls.Device("SetKey", {key, change.layer, static_cast<uint>(value < 0 ? 0 : value)});
    }
    // Read again only after a change, so a plain listing makes a single call.
    if (!changes.empty()) keys = calls.Device("GetKeys");
    return keys;
  });
  if (const int status = FailureOf(result); status != kCtlExitOk) return status;
  std::vector<CtlKeyView> view;
  // Without KEY every row is shown, and with one only its row; an empty view then means the device
  // has no such key.
  for (const Json::Value& row : result["values"])
    if (key < 0 || Int(row[0]) == key)
      view.push_back({Int(row[0]), Int(row[1]), Int(row[2]), Int(row[3])});
  if (key >= 0 && view.empty())
    return CtlFail("the " + args[0] + " has no key " + std::to_string(key));
  return PrintCtlKeys(view, withFn);
}

// Each option loses its leading "--" to become a map key, so --win-lock on sends {win-lock: true}.
// The reply is read back under the same names, in the order of kCtlKeyboardOptions.
int Options(const CtlArgs& args) {
  CtlOptions options;
  std::string why;
  if (!ParseCtlKeyboardOptions(args, options, why)) return CtlFail(why);
  QVariantMap change;
  for (const auto& [option, text] : options)
    change[QString::fromStdString(option.substr(2))] = text == "on";
  const Json::Value result = RunCalls(args[0], [&](CProgramCalls& calls) {
    if (!change.isEmpty()) calls.Device("SetOptions", {change});
    return calls.Device("GetOptions");
  });
  if (const int status = FailureOf(result); status != kCtlExitOk) return status;
  std::vector<bool> on;
  for (const CtlKeyboardOption& o : kCtlKeyboardOptions)
    on.push_back(result["values"][std::string(o.option).substr(2)].asBool());
  return PrintCtlKeyboardOptions(on);
}

int Audio(const CtlArgs& args) {
  std::string key, why;
  int value = 0;
  bool onOff = false;
  if (!ParseCtlHeadsetAudio(args, key, value, onOff, why)) return CtlFail(why);
  QVariantMap change;
  // An empty key means a plain read. An on/off option is sent as a boolean and anything else as an
  // integer.
  if (!key.empty())
    change[QString::fromStdString(key)] = onOff ? QVariant(value != 0) : QVariant(value);
  const Json::Value result = RunCalls(args[0], [&](CProgramCalls& calls) {
    if (!change.isEmpty()) calls.Device("SetAudio", {change});
    return calls.Device("GetAudio");
  });
  if (const int status = FailureOf(result); status != kCtlExitOk) return status;
  const Json::Value& v = result["values"];
  // A reply without "present" counts as present; only an explicit false exits 1.
  if (!v.get("present", true).asBool()) {
    std::fprintf(stderr, "ruvemoctl: no headset is present\n");
    return kCtlExitNotPresent;
  }
  CtlAudioView view;
  view.microphone = v["mic"].asBool() ? 1 : 0;
  view.microphoneLevel = Int(v["mic-level"]);
  // The monitor and the equaliser are optional in the reply: their presence, not their value,
  // decides whether they are shown.
  view.hasMonitor = v.isMember("monitor");
  view.monitor = v["monitor"].asBool() ? 1 : 0;
  view.monitorLevel = Int(v["monitor-level"]);
  view.equaliserKnown = v.isMember("equaliser");
  view.equaliserOn = v["equaliser"].asBool();
  for (const Json::Value& gain : v["equaliser-gains"]) view.gains.push_back(Int(gain));
  // Unlike the other flags, this one counts as true when it is absent.
  view.hasVoiceChanger = v.get("has-voice-changer", true).asBool();
  view.voiceChanger = v["voice-changer"].asBool() ? 1 : 0;
  view.voice = Int(v["voice"]);
  return PrintCtlHeadsetAudio(view);
}

// A path as the program, with another working folder, finds it.
QString AbsolutePath(const std::string& path) {
  // Resolved against this process's working folder; if that fails, the path is passed on as given.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return QString::fromStdString(error ? path : absolute.string());
}

}  // namespace

// served becomes false only when the program does not serve the interface, and the function then
// returns exit 2; the caller reads served to decide what to do next.
int RunProfileOverBus(const std::string& device, const CtlArgs& a, bool& served) {
  served = true;
  int n = -1;
  std::string why;
  if (!ParseCtlProfileArgs(a, n, why)) return CtlFail(why);
  const std::string& op = a[0];
  const QString path = op == "import"   ? AbsolutePath(a[1])
                       : op == "export" ? AbsolutePath(a[2])
                                        : QString();
  const Json::Value result = RunCalls(device, [&](CProgramCalls& calls) {
    Json::Value out;
    // A profile number at or past the end of the list is refused before any change, e.g. 3 when
    // there are 3 profiles. The refusal travels back inside the values, not as an error, and
    // CtlFail prints it below.
    if (n >= 0 && static_cast<Json::ArrayIndex>(n) >= calls.Device("ListProfiles").size()) {
      out["refused"] = CtlProfileNumberRefusal(op);
      return out;
    }
    // Links came with version 2 of the interface.
    const bool links = calls.Version() >= 2;
    // On interface version 1, link and unlink are refused, and the listing below does not ask for
    // links.
    if ((op == "link" || op == "unlink") && !links) {
      out["refused"] = "the running program cannot link profiles to applications; update it";
      return out;
    }
    if (op == "add")
      calls.Device("AddProfile");
    else if (op == "import")
      calls.Device("ImportProfile", {path});
    else if (op == "select")
      calls.Device("SelectProfile", {n});
    else if (op == "delete")
      calls.Device("DeleteProfile", {n});
    else if (op == "copy")
      calls.Device("CopyProfile", {n});
    else if (op == "rename")
      calls.Device("RenameProfile", {n, QString::fromStdString(a[2])});
    else if (op == "export")
      calls.Device("ExportProfile", {n, path});
    else if (op == "reset")
      calls.Device("ResetProfile", {n});
    else if (op == "link")
      calls.Device("LinkProfile", {n, QString::fromStdString(a[2])});
    else if (op == "unlink")
      calls.Device("UnlinkProfile", {n});
    // Each operation ends with a listing, so the output shows the profiles as they are after the
    // change.
    out["profiles"] = calls.Device("ListProfiles");
    if (links) out["links"] = calls.Device("ProfileLinks");
    return out;
  });
  const int status = FailureOf(result);
  served = status != kUnserved;
  // An unserved result becomes exit 2 here, while served tells the caller what happened; every
  // other failure keeps its own status.
  if (status != kCtlExitOk) return served ? status : kCtlExitFailed;
  const Json::Value& values = result["values"];
  if (values.isMember("refused")) return CtlFail(values["refused"].asString());
  std::vector<CtlProfileRow> rows;
  for (const Json::Value& row : values["profiles"]) {
    // On version 1 there is no links member, and indexing it gives null, so link[0] reads as false
    // and no application is shown.
    const Json::Value& link = values["links"][static_cast<Json::ArrayIndex>(rows.size())];
    // Each profile row is read by position: the second entry is the name, the first entry plus
    // ".Json" the file name, and the third a flag.
    rows.push_back({row[1].asString(), row[0].asString() + ".Json", row[2].asBool(),
                    link[0].asBool() ? link[1].asString() : std::string()});
  }
  return PrintCtlProfiles(rows);
}

// Picks the command; headset audio is matched on the raw arguments before the general setting name
// is looked at. A name not listed here keeps kUnserved, and so does any command whose program
// lacks the interface, since each one returns kUnserved through FailureOf; both cases report
// served as false and exit 2.
int RunSettingsOverBus(const CtlArgs& args, bool& served) {
  const char* name = CtlSettingName(args);
  const std::string sub = name != nullptr ? name : "";
  int status = kUnserved;
  if (args.size() >= 2 && args[0] == "headset" && args[1] == "audio")
    status = Audio(args);
  else if (sub == "options")
    status = Options(args);
  else if (sub == "lighting")
    status = Lighting(args);
  else if (sub == "polling")
    status = Polling(args);
  else if (sub == "dpi")
    status = Dpi(args);
  else if (sub == "keys")
    status = Keys(args);
  served = status != kUnserved;
  return served ? status : kCtlExitFailed;
}
