/*
 * Runs the front-application watcher only while some page links a profile, and switches pages to
 * the profiles their links choose. LinksChanged collects the links and starts, updates or stops
 * the watcher. The watcher's reports are posted to the UI thread and reach OnFront, which records
 * the front application and calls Evaluate. generation_ marks each start and stop so reports of an
 * earlier watcher are dropped, and stopped_ ends everything after Stop. Pages that may not change
 * yet set heldBack_ and are retried by Idle.
 */
#include "shell/linked_profiles.h"

#include <algorithm>

#include "panels/device_profile.h"
#include "platform/debug_output.h"
#include "shell/quorvane_usb_device.h"

CLinkedProfiles::CLinkedProfiles(Hooks hooks) : hooks_(std::move(hooks)) {}

CLinkedProfiles::~CLinkedProfiles() { Stop(); }

FrontAppMethod CLinkedProfiles::Method() const {
  return running_ ? watcher_->Method() : FrontAppMethod::kNone;
}

FrontAppMethod CLinkedProfiles::AvailableMethod() {
  if (running_) return watcher_->Method();
  // The probe runs at most once, never after Stop or without a factory; later calls return the
  // kept answer.
  if (probed_ || stopped_ || !hooks_.makeWatcher) return probedMethod_;
  probed_ = true;
  // Which source answers does not depend on the applications.
  std::unique_ptr<IFrontAppWatcher> probe = hooks_.makeWatcher({});
  if (probe == nullptr) return probedMethod_;
  // A probe that cannot start leaves kNone as the kept answer, since probed_ is already set.
  if (probe->Start([](const FrontApp&) {})) {
    probedMethod_ = probe->Method();
    probe->Stop();
  }
  return probedMethod_;
}

std::string CLinkedProfiles::IdentityNow() const {
  return running_ ? FrontIdentity(front_, apps_) : std::string();
}

std::vector<std::string> CLinkedProfiles::AllLinks() const {
  std::vector<std::string> links;
  if (!hooks_.pages) return links;
  for (CQuorvaneUSBDevice* page : hooks_.pages()) {
    CDeviceProfileUI* bar = page != nullptr ? page->ProfileBar() : nullptr;
    if (bar == nullptr) continue;
    for (const ProfileLink& link : bar->Links())
      if (link.linked && std::find(links.begin(), links.end(), link.app) == links.end())
        links.push_back(link.app);
  }
  return links;
}

void CLinkedProfiles::LinksChanged() {
  if (stopped_) return;
  std::vector<std::string> links = AllLinks();
  if (links.empty()) {
    StopWatching();
  } else if (!running_) {
    StartWatching(links);
  } else if (links != links_) {
    links_ = links;
    watcher_->SetLinkedApps(links_);
  }
  // Runs in every branch, so pages are evaluated again even after watching stops, when no
  // application counts as in front.
  Evaluate();
}

void CLinkedProfiles::StartWatching(const std::vector<std::string>& links) {
  apps_ = hooks_.desktopApps ? hooks_.desktopApps() : std::vector<DesktopApp>();
  // A watcher is started once; every start gets a fresh one.
  watcher_ = hooks_.makeWatcher ? hooks_.makeWatcher(apps_) : nullptr;
  IFrontAppWatcher* watcher = watcher_.get();
  if (watcher == nullptr) return;
  links_ = links;
  watcher->SetLinkedApps(links_);
  // The callback keeps this generation; a later start or stop increments generation_, so OnFront
  // drops reports still queued.
  const unsigned generation = ++generation_;
  auto post = hooks_.post;
  running_ = watcher->Start([this, generation, post](const FrontApp& front) {
    // Without a post hook the reports are dropped.
    if (post) post([this, generation, front] { OnFront(generation, front); });
  });
  if (!running_) {
    DebugOutputF("linked profiles: the application in front cannot be watched (%s)",
                 FrontAppMethodName(watcher->Method()));
    // The next change of the links tries again with a fresh watcher.
    watcher_.reset();
    return;
  }
  DebugOutputF("linked profiles: watching the application in front (%s)",
               FrontAppMethodName(watcher->Method()));
  if (hooks_.frontChanged) hooks_.frontChanged();
}

void CLinkedProfiles::StopWatching() {
  if (!running_) return;
  running_ = false;
  // Incremented before the watcher stops, so reports already posted are ignored.
  ++generation_;
  watcher_->Stop();
  watcher_.reset();
  front_ = {};
  links_.clear();
  apps_.clear();
  DebugOutput("linked profiles: no profile is linked, watching ends");
  if (hooks_.frontChanged) hooks_.frontChanged();
}

void CLinkedProfiles::Stop() {
  StopWatching();
  stopped_ = true;
  watcher_.reset();
}

void CLinkedProfiles::OnFront(unsigned generation, const FrontApp& front) {
  // The same front application as before causes no evaluation.
  if (generation != generation_ || !running_ || front == front_) return;
  front_ = front;
  if (hooks_.frontChanged) hooks_.frontChanged();
  Evaluate();
}

void CLinkedProfiles::Idle() {
  // Only pages held back by the last Evaluate need another pass.
  if (!heldBack_) return;
  Evaluate();
}

void CLinkedProfiles::Evaluate() {
  if (!hooks_.pages || stopped_) return;
  // Cleared first and set again by any page that still may not change.
  heldBack_ = false;
  auto inFront = [this](const std::string& app) {
    return running_ && FrontMatches(app, front_, apps_);
  };
  for (CQuorvaneUSBDevice* page : hooks_.pages()) {
    CDeviceProfileUI* bar = page != nullptr ? page->ProfileBar() : nullptr;
    if (bar == nullptr || (hooks_.connected && !hooks_.connected(*page))) continue;
    const int target = ProfileToShow(bar->Links(), bar->HandIndex(), inFront);
    // A negative target or the profile already shown needs nothing.
    if (target < 0 || target == bar->GetSelectedIndex()) continue;
    if (hooks_.mayChange && !hooks_.mayChange(*page)) {
      heldBack_ = true;
      continue;
    }
    // When the bar does not show the profile, the device is not written.
    if (!bar->ShowProfile(target)) continue;
    const ProfileWriteResult written = page->SwitchToProfile(bar->GetCurrentUUID());
    // Nobody asked for this switch: a device that did not take it is noted,
    // not put in front of the user in the middle of another program.
    if (written.connected && !written.Done())
      DebugOutputF("linked profiles: the device took profile %d only in part (%d, %d, %d)", target,
                   written.settings, written.macros, written.keys);
    if (hooks_.switched) hooks_.switched(*page);
  }
}
