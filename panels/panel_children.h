#pragma once
// What the panels built from a layout share: building their children from
// the layout, their children looked up by name the first time they are used
// (and again while one is missing, so a layout built later still gives it),
// and a group of controls enabled or disabled as one.

#include <QPointer>
#include <map>
#include <string>

#include "panels/toolkit/container.h"

class CPanelChildren {
 public:
  explicit CPanelChildren(const CContainerUI& panel) : panel_(panel) {}
  CPanelChildren(const CPanelChildren&) = delete;
  CPanelChildren& operator=(const CPanelChildren&) = delete;

  // The child of that name, null when there is none.
  CControlUI* Find(const std::wstring& name) const;
  // The child of that name when it is a T, else null.
  template <class T>
  T* As(const std::wstring& name) const {
    return dynamic_cast<T*>(Find(name));
  }
  // One of the options prefix + 1 to prefix + count shown chosen: all are
  // deselected, then option n is selected, each without notification.
  // Returns n, or 0 (none selected) for a number outside 1 to count.
  int ShowOneOf(const std::wstring& prefix, int count, int n) const;
  // Where the effects of the panel do not reach the sound: the note child
  // shown in place of the description child, else the description.
  void ShowNotShapedNote(const std::wstring& description, const std::wstring& note,
                         bool shown) const;

 private:
  const CContainerUI& panel_;
  mutable std::map<std::wstring, QPointer<CControlUI>> cache_;
};

class CListLabelElementUI;

// A list item of that height showing a name as typed (never translated),
// with the name as its user data.
CListLabelElementUI* NewNameItem(const std::wstring& name, int height);

// Builds the panel's children from its layout file with the panel's paint
// manager; a layout that does not build leaves a debug line naming what.
void BuildPanelLayout(CContainerUI& panel, const wchar_t* layout, const char* what);

// Enables or disables a group (nothing when it is null). The controls of a
// group draw by their own flags: a disabled group is dimmed as a whole so
// that it looks as unavailable as it is.
void SetGroupEnabled(CControlUI* group, bool enabled);
