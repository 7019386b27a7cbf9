#pragma once
// CLinkedProfiles: devices follow the application in front. It holds the
// watcher of the application in front while some page's profile list links a
// profile to an application (nothing runs for a user who links none), and on
// every change shows each connected page the profile the links choose
// (ProfileToShow): the first profile linked to the application in front, else
// the one chosen by hand. The switch is the page's own (the bar shows the
// profile without storing it as the selection, the device takes it), so the
// page, the device and the stored hand choice stay in step.
//
// Everything runs on the UI thread; the watcher's reports reach it through
// `post`.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/front_app.h"

class CQuorvaneUSBDevice;

class CLinkedProfiles {
 public:
  struct Hooks {
    // The device pages.
    std::function<std::vector<CQuorvaneUSBDevice*>()> pages;
    // Whether the page's device is there and started (switching a page
    // without a device would only change what the page shows).
    std::function<bool(CQuorvaneUSBDevice&)> connected;
    // False while the user edits on the page (unsaved changes, a macro
    // recording): the page switches once Idle() says it may.
    std::function<bool(CQuorvaneUSBDevice&)> mayChange;
    // The page's device took a profile the links chose.
    std::function<void(CQuorvaneUSBDevice&)> switched;
    // The application in front or the method changed (for the bus).
    std::function<void()> frontChanged;
    // Runs a call on the UI thread later (from any thread).
    std::function<void(std::function<void()>)> post;
    // The watcher to use for the desktop's applications (null: none can be
    // had).
    std::function<std::unique_ptr<IFrontAppWatcher>(std::vector<DesktopApp>)> makeWatcher;
    // The desktop's applications, which links name (read when watching starts).
    std::function<std::vector<DesktopApp>()> desktopApps;
  };

  explicit CLinkedProfiles(Hooks hooks);
  ~CLinkedProfiles();
  CLinkedProfiles(const CLinkedProfiles&) = delete;
  CLinkedProfiles& operator=(const CLinkedProfiles&) = delete;

  // After links were made or removed, or a page's list was read: the
  // watcher runs while any page has a link and knows the linked
  // applications; the pages switch as the links now say.
  void LinksChanged();
  // Every connected page that may change shows the profile the links choose.
  void Evaluate();
  // The user's editing ended: pages held back switch now.
  void Idle();
  // Ends watching for good (shutdown).
  void Stop();

  // The method the running watcher uses; kNone while nothing is watched.
  FrontAppMethod Method() const;
  // The method a watcher would use if one were started now: the running
  // watcher's, else that of a watcher started and stopped at once to find
  // out (the first answer is kept). For telling the user before anything is
  // linked.
  FrontAppMethod AvailableMethod();
  // The identity of the application in front; empty when not watching or
  // nothing is known.
  std::string IdentityNow() const;
  bool Watching() const { return running_; }
  const FrontApp& Front() const { return front_; }

 private:
  std::vector<std::string> AllLinks() const;
  void StartWatching(const std::vector<std::string>& links);
  void StopWatching();
  void OnFront(unsigned generation, const FrontApp& front);

  Hooks hooks_;
  std::unique_ptr<IFrontAppWatcher> watcher_;
  bool running_ = false;
  bool stopped_ = false;
  bool heldBack_ = false;
  bool probed_ = false;
  FrontAppMethod probedMethod_ = FrontAppMethod::kNone;
  // Reports of a watcher stopped since are dropped.
  unsigned generation_ = 0;
  FrontApp front_;
  std::vector<DesktopApp> apps_;
  std::vector<std::string> links_;
};
