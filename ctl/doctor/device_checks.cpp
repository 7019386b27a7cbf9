// The device side of the doctor: which catalogue products have a HID node,
// whether the user may open it, the udev rule that gives that access, the
// seat session it depends on, other processes that hold a node, and
// receivers whose device does not answer.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ctl/doctor/doctor_checks.h"
#include "devices/device_kind.h"
#include "devices/interface_catalogue.h"
#include "link/hidraw_backend.h"
#include "link/vhid_backend.h"

namespace {

// Finds which catalogue products are plugged in and whether the current user can use them, and
// reports each gap as a DoctorFinding under an area such as access, rule, busy, device or link.
// CheckDevices joins the catalogue's command interfaces with the hidraw and virtual-bus nodes. It
// checks access and open handles for hidraw nodes, and falls back to the sysfs USB list to tell an
// unplugged device from one without a node. FindRule gives a RuleState that both CheckUdevRule and
// ExplainNoAccess read. Sysfs, /dev, /proc and the rule folders are all read under in.root.
constexpr char kRuleName[] = "70-ruvemo.rules";

// The folders udev reads rules from, the one that wins first.
constexpr const char* kRuleFolders[] = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                        "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
// Where a hand-made install tends to put it, and udev does not look.
constexpr const char* kUnreadRuleFolders[] = {"/usr/local/lib/udev/rules.d",
                                              "/usr/local/etc/udev/rules.d"};

// The install hint given wherever the rule is missing or does not name a product.
constexpr char kInstallRule[] =
    "sudo cp 70-ruvemo.rules /etc/udev/rules.d/ (it ships with the program; the package puts it in "
    "/usr/lib/udev/rules.d), then sudo udevadm control --reload && sudo udevadm trigger";

// device holds one of the four labels that CatalogueProducts assigns. receiver comes from
// IsReceiverKind; it changes the shown name and how CheckDevices counts the node.
struct Product {
  const char* device;  // keyboard, mouse, pad, headset
  uint16_t vendorId;
  uint16_t productId;
  uint16_t interfaceNumber;
  bool receiver;
};

// The command interfaces of the catalogue, one per product.
std::vector<Product> CatalogueProducts() {
  std::vector<Product> products;
  for (const InterfaceEntry& row : kInterfaceCatalogue) {
    if (row.role != kRoleCommand) continue;
    const uint16_t kind = WiredKindOf(row.kind);
    // The label comes from WiredKindOf of the row's kind; any kind other than keyboard, mouse or
    // pad falls to headset.
    const char* device = kind == kKindKeyboard   ? "keyboard"
                         : kind == kKindMouse    ? "mouse"
                         : kind == kKindMousePad ? "pad"
                                                 : "headset";
    products.push_back(
        {device, row.vendorId, row.productId, row.interfaceNumber, IsReceiverKind(row.kind)});
  }
  return products;
}

std::string ProductName(const Product& p) {
  // For example, a mouse receiver is named "mouse's receiver".
  return std::string(p.device) + (p.receiver ? "'s receiver" : "");
}

std::string UsbId(uint16_t vendor, uint16_t product) {
  char id[16];
  // Lower-case, zero-padded hex: vendor 0x1A2B and product 0x5055 give "1a2b:5055", the same form
  // UsbDevicesPresent produces, so the two compare as strings.
  std::snprintf(id, sizeof id, "%04x:%04x", vendor, product);
  return id;
}

// Returns the whole file as bytes, or empty if it cannot be opened. The result is cut to 1 MiB (1
// << 20 = 1048576 bytes) after reading.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str().substr(0, 1 << 20);
}

// Drops trailing newlines, spaces and carriage returns only; leading ones stay. Sysfs attribute
// values end in a newline.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// The USB ids ("1a2b:5055") of the USB devices sysfs lists.
std::vector<std::string> UsbDevicesPresent(const std::string& root) {
  std::vector<std::string> ids;
  const std::string folder = root + "/sys/bus/usb/devices";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return ids;
  while (const dirent* e = ::readdir(dir)) {
    // Skips ".", ".." and any hidden entry. An entry without both idVendor and idProduct reads as
    // empty and adds nothing.
    if (e->d_name[0] == '.') continue;
    const std::string base = folder + "/" + e->d_name;
    const std::string vendor = Trimmed(ReadSmallFile(base + "/idVendor"));
    const std::string product = Trimmed(ReadSmallFile(base + "/idProduct"));
    if (!vendor.empty() && !product.empty()) {
      std::string id = vendor + ":" + product;
      // Lower-cased, so a value written in upper case still matches UsbId's output.
      for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ids.push_back(id);
    }
  }
  ::closedir(dir);
  return ids;
}

// Where the rule is, as udev sees it.
struct RuleState {
  std::string path;        // the copy udev uses; empty when there is none
  bool masked = false;     // that copy is empty or leads to /dev/null
  std::string unreadCopy;  // a copy where udev does not look
  // The rule's contents, at most 1 MiB; empty when the rule is masked, absent, or only found in an
  // unread folder.
  std::string text;
};

// Folders are tried in kRuleFolders order, and the first one holding the file decides the result;
// path is stored without root so messages show the system path. Only when none holds it are the
// unread folders checked, and the last of those with a copy is the one kept.
RuleState FindRule(const std::string& root) {
  RuleState state;
  for (const char* folder : kRuleFolders) {
    const std::string path = root + folder + "/" + kRuleName;
    struct stat st {};
    // lstat looks at a link itself, so a link to /dev/null is recognised as a link rather than
    // followed.
    if (::lstat(path.c_str(), &st) != 0) continue;
    state.path = folder + std::string("/") + kRuleName;
    // readlink does not terminate what it writes; the zeroed buffer and the size minus one keep
    // target terminated.
    char target[64] = {};
    if (S_ISLNK(st.st_mode) && ::readlink(path.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target) == "/dev/null") {
      state.masked = true;
      return state;
    }
    // Any other file or link is read through, and an empty result also counts as masked.
    state.text = ReadSmallFile(path);
    state.masked = state.text.empty();
    return state;
  }
  for (const char* folder : kUnreadRuleFolders) {
    struct stat st {};
    const std::string path = root + folder + "/" + kRuleName;
    if (::stat(path.c_str(), &st) == 0) state.unreadCopy = folder + std::string("/") + kRuleName;
  }
  return state;
}

// The rule's line for a product, as the shipped rule writes it.
bool RuleNames(const RuleState& rule, const Product& p) {
  // Upper-case hex inside a pattern: vendor 0x1a2b and product 0x5055 give "*:1A2B:5055.*". It is
  // searched as a plain substring of the rule text, so a line written any other way does not count
  // as naming the product.
  char match[48];
  std::snprintf(match, sizeof match, "*:%04X:%04X.*", p.vendorId, p.productId);
  return rule.text.find(match) != std::string::npos;
}

// A catalogue product matched to a node. hidraw is true only for nodes from the hidraw backend,
// the only ones CheckDevices tests for access and holders.
struct PresentNode {
  Product product;
  std::string path;  // as the system names it: /dev/hidrawN, or the bus socket
  bool hidraw = false;
};

// The HID nodes of catalogue products: hidraw under root, then the virtual bus.
std::vector<PresentNode> PresentNodes(const DoctorInputs& in,
                                      const std::vector<Product>& products) {
  // hidraw nodes are enumerated first and counted. After the virtual-bus nodes are appended to the
  // same vector, an index below hidrawCount still marks a hidraw node.
  std::vector<HidNodeInfo> nodes;
  CHidrawBackend hidraw(in.root + "/sys/class/hidraw", in.root + "/dev");
  hidraw.Enumerate(nodes);
  const size_t hidrawCount = nodes.size();
  // The virtual bus is searched only when a folder for it is given; the lambda returns its own
  // copy of that folder.
  if (!in.vhidFolder.empty()) {
    const std::string folder = in.vhidFolder;
    CVhidBackend bus([folder] { return folder; });
    bus.Enumerate(nodes);
  }
  std::vector<PresentNode> present;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const HidNodeInfo& node = nodes[i];
    // A node is matched on vendor, product and interface number. A node matching several catalogue
    // rows yields one entry for each.
    for (const Product& p : products) {
      if (node.vendorId != p.vendorId || node.productId != p.productId ||
          node.interfaceNumber != p.interfaceNumber)
        continue;
      PresentNode found{p, node.nodePath, i < hidrawCount};
      // The root prefix is cut from hidraw paths so messages and /proc comparisons use the system
      // name; callers put in.root back when they touch the file.
      if (found.hidraw) found.path = node.nodePath.substr(in.root.size());
      present.push_back(found);
    }
  }
  return present;
}

// Unlike the data checks, findings here take their area as an argument.
DoctorFinding Finding(DoctorFinding::Severity severity, std::string area, std::string subject,
                      std::string what, std::string todo) {
  return {severity, std::move(area), std::move(subject), std::move(what), std::move(todo)};
}

constexpr auto kProblem = DoctorFinding::Severity::kProblem;
constexpr auto kNote = DoctorFinding::Severity::kNote;

// Why a present node cannot be opened, and what mends it.
void ExplainNoAccess(const DoctorInputs& in, const PresentNode& node, const FileAccess& access,
                     const RuleState& rule, std::vector<DoctorFinding>& findings) {
  const std::string subject = node.path + " (" + ProductName(node.product) + ")";
  const std::string what =
      "you (" + in.user.name + ") may not open it (" + access.description + ")";
  std::string todo;
  // The hint follows the first cause found, in this order: no rule in force, a rule without this
  // product's line, no seat session, and otherwise a node made before the rule.
  if (rule.path.empty() || rule.masked) {
    todo =
        "the udev rule 70-ruvemo.rules gives the user at the seat access; it is not in force "
        "(see the rule finding)";
  } else if (!RuleNames(rule, node.product)) {
    todo = rule.path + " does not name this product (" +
           UsbId(node.product.vendorId, node.product.productId) +
           "): it is older than this program; install the current rule: " + kInstallRule;
  } else {
    // Without a seatSession callback the session counts as unknown. That gets the same reload
    // advice as a known session, with a hedge in front.
    const SeatSession seat = in.seatSession ? in.seatSession() : SeatSession::kUnknown;
    if (seat == SeatSession::kNo) {
      todo =
          "the rule gives access only to the user of the active session at the seat, and you "
          "have none (a remote or ssh login is not one): log in at the machine's screen";
    } else {
      todo = std::string(seat == SeatSession::kUnknown
                             ? "whether you have an active seat session cannot be told; if you do, "
                             : "you have an active seat session, so ") +
             "the node was made before the rule was loaded: run sudo udevadm control --reload && "
             "sudo udevadm trigger, or plug the device in again";
    }
  }
  // One problem per node that cannot be opened, filed under access.
  findings.push_back(Finding(kProblem, "access", subject, what, todo));
}

}  // namespace

// Scans every numeric /proc entry other than self, and reports each process holding node open
// once, with its comm name. node must be the path as the system names it, since it is compared
// exactly with the fd link targets.
std::vector<NodeHolder> FindNodeHolders(const std::string& root, const std::string& node,
                                        pid_t self) {
  std::vector<NodeHolder> holders;
  const std::string proc = root + "/proc";
  DIR* dir = ::opendir(proc.c_str());
  if (dir == nullptr) return holders;
  while (const dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // strtol with the end check keeps only names made wholly of digits, so entries like "self" or
    // "123abc" are skipped.
    if (pid <= 0 || end == nullptr || *end != '\0' || pid == self) continue;
    const std::string fdFolder = proc + "/" + e->d_name + "/fd";
    DIR* fds = ::opendir(fdFolder.c_str());
    if (fds == nullptr) continue;  // another user's process, or gone
    bool holds = false;
    while (const dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      char target[256];
      // readlink returns a length, not a terminated string, so the comparison uses exactly n
      // bytes.
      const ssize_t n = ::readlink((fdFolder + "/" + f->d_name).c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == node) {
        holds = true;
        break;
      }
    }
    ::closedir(fds);
    // Each process is listed once however many descriptors it has on the node, because of the
    // break above.
    if (holds)
      holders.push_back(
          {static_cast<pid_t>(pid), Trimmed(ReadSmallFile(proc + "/" + e->d_name + "/comm"))});
  }
  ::closedir(dir);
  return holders;
}

// Reports at most one finding: a masked rule first, then a copy only in an unread folder, then no
// rule at all. A rule in force gives nothing here; whether it names each product is checked in
// ExplainNoAccess.
void CheckUdevRule(const DoctorInputs& in, std::vector<DoctorFinding>& findings) {
  const RuleState rule = FindRule(in.root);
  if (rule.masked) {
    findings.push_back(Finding(kProblem, "rule", rule.path,
                               "the udev rule is masked (empty, or a link to /dev/null), so no "
                               "device node is given to the user at the seat",
                               "remove " + rule.path +
                                   " if the program's own rule should hold, "
                                   "then sudo udevadm control --reload && sudo udevadm trigger"));
  } else if (rule.path.empty() && !rule.unreadCopy.empty()) {
    findings.push_back(Finding(kProblem, "rule", rule.unreadCopy,
                               "the udev rule lies where udev does not read rules",
                               std::string("move it to /etc/udev/rules.d (or install the package, "
                                           "which puts it in /usr/lib/udev/rules.d), then sudo "
                                           "udevadm control --reload && sudo udevadm trigger")));
  } else if (rule.path.empty()) {
    findings.push_back(Finding(kProblem, "rule", kRuleName,
                               "the udev rule is not installed (not in /etc/udev/rules.d, "
                               "/run/udev/rules.d or /usr/lib/udev/rules.d): only root may open "
                               "the devices",
                               kInstallRule));
  }
}

// Works per device label rather than per node, so all nodes of one label, wired and receiver, are
// weighed together. Notes for absent devices are held back and added only if a node of some label
// was found; with none, one problem replaces them.
void CheckDevices(const DoctorInputs& in, std::vector<DoctorFinding>& findings) {
  const std::vector<Product> products = CatalogueProducts();
  const std::vector<PresentNode> present = PresentNodes(in, products);
  const std::vector<std::string> usb = UsbDevicesPresent(in.root);
  const RuleState rule = FindRule(in.root);

  bool anyPresent = false;
  // Devices that are not there: worth a note only beside one that is.
  std::vector<DoctorFinding> absent;
  for (const char* device : {"keyboard", "mouse", "pad", "headset"}) {
    // Only keyboard and mouse get the absent wording that mentions a receiver.
    const bool wireless = std::string(device) == "keyboard" || std::string(device) == "mouse";
    bool wired = false, receiver = false, receiverOpenable = false;
    for (const PresentNode& node : present) {
      if (node.product.device != std::string(device)) continue;
      (node.product.receiver ? receiver : wired) = true;
      anyPresent = true;
      bool openable = true;
      // Access and holder checks apply only to hidraw nodes; a virtual-bus node counts as
      // openable.
      if (node.hidraw) {
        const FileAccess access = CheckFileAccess(in.root + node.path, in.user, R_OK | W_OK);
        openable = access.allowed;
        if (!access.allowed) ExplainNoAccess(in, node, access, rule, findings);
        for (const NodeHolder& holder : FindNodeHolders(in.root, node.path, in.self)) {
          // A holder whose command is exactly "ruvemo" gives a note; any other holder gives a
          // problem.
          const bool program = holder.command == "ruvemo";
          findings.push_back(Finding(
              program ? kNote : kProblem, "busy",
              node.path + " (" + ProductName(node.product) + ")",
              "held open by process " + std::to_string(holder.pid) + " (" + holder.command + ")",
              program ? "that is the Ruvemo program, which owns its devices while it runs; quit "
                        "it before using ruvemoctl's device commands"
                      : "its requests and ours would take each other's replies: quit that "
                        "program (or kill " +
                            std::to_string(holder.pid) + ") and try again"));
        }
      }
      if (node.product.receiver && openable) receiverOpenable = true;
    }
    // No node of this label at all. If a catalogue id for it is on the USB bus, the device is
    // there without a hidraw node; otherwise it is simply absent.
    if (!wired && !receiver) {
      // Connected as far as USB goes, but without a HID node?
      std::string usbOnly;
      // Every product with this label is compared against every sysfs id; if several match, the
      // last one found is quoted.
      for (const Product& p : products)
        if (p.device == std::string(device))
          for (const std::string& id : usb)
            if (id == UsbId(p.vendorId, p.productId)) usbOnly = id;
      if (!usbOnly.empty())
        findings.push_back(Finding(
            kProblem, "device", device,
            "it is on the USB bus (" + usbOnly + ") but its settings interface has no hidraw node",
            "the kernel's hidraw support is missing or another driver holds the interface: "
            "sudo modprobe hidraw, then plug it in again"));
      else
        absent.push_back(wireless ? Finding(kNote, "device", device,
                                            "not connected: neither it nor its receiver has a node",
                                            "check the cable, or plug in its receiver")
                                  : Finding(kNote, "device", device,
                                            "not connected: it has no node", "check the cable"));
      continue;
    }
    // The link is asked about only when the label has a receiver node and no wired one, some
    // receiver node can be opened, and a receiverLink callback is given. Only kUnlinked produces a
    // finding.
    if (receiver && !wired && receiverOpenable && in.receiverLink &&
        in.receiverLink(device) == ReceiverLink::kUnlinked)
      findings.push_back(
          Finding(kProblem, "link", device,
                  "its receiver answers but the " + std::string(device) + " behind it does not",
                  "switch it on, wake it (press a key or move it), charge it, "
                  "or bring it nearer to the receiver"));
  }
  // The absent notes go after all other device findings, in label order.
  if (anyPresent)
    findings.insert(findings.end(), absent.begin(), absent.end());
  else
    findings.push_back(Finding(kProblem, "device", "devices",
                               "no supported device is connected (no hidraw node of the keyboard, "
                               "mouse, pad, headset or a receiver)",
                               "check the cables and receivers; a wireless device that sleeps "
                               "shows only its receiver"));
}

// Enumerates the nodes afresh on each call, without access checks; true when any matched product
// is labelled headset.
bool HeadsetPresent(const DoctorInputs& in) {
  for (const PresentNode& node : PresentNodes(in, CatalogueProducts()))
    if (node.product.device == std::string("headset")) return true;
  return false;
}

// True when any finding is a problem; notes alone give false, and so does an empty list.
bool HasProblem(const std::vector<DoctorFinding>& findings) {
  for (const DoctorFinding& f : findings)
    if (f.severity == DoctorFinding::Severity::kProblem) return true;
  return false;
}

// The checks run in this order and append to one vector, so findings keep that order: devices,
// rule, input capture, data folder, sound.
std::vector<DoctorFinding> RunDoctorChecks(const DoctorInputs& inputs) {
  std::vector<DoctorFinding> findings;
  CheckDevices(inputs, findings);
  CheckUdevRule(inputs, findings);
  CheckInputCapture(inputs, findings);
  CheckDataFolder(inputs, findings);
  CheckSound(inputs, findings);
  return findings;
}
