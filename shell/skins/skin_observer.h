#pragma once
// Skin changes: the skin picker broadcasts the background the user chose
// through one process-wide observer, and every registered receiver (the main
// window) shows it. The observer lives as long as the process; a receiver
// leaves every observer it joined when it is destroyed, so a broadcast never
// reaches a receiver that is gone.

#include <cstdint>
#include <map>
#include <string>

// What a skin change carries.
struct SkinChangedParam {
  bool bColor = false;        // true: a plain colour; false: a picture
  std::uint32_t bkcolor = 0;  // ARGB, when bColor
  std::wstring bgimage;       // relative to the skin folder, or a full path, when !bColor
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase;

template <typename ReturnT, typename ParamT>
class ObserverImplBase {
 public:
  virtual ~ObserverImplBase() = default;
  virtual void AddReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual void RemoveReceiver(ReceiverImplBase<ReturnT, ParamT>* receiver) = 0;
  virtual ReturnT Broadcast(ParamT param) = 0;
  virtual ReturnT Notify(ParamT param) = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase {
 public:
  virtual ~ReceiverImplBase() = default;
  virtual void AddObserver(ObserverImplBase<ReturnT, ParamT>* observer) = 0;
  virtual void RemoveObserver() = 0;
  virtual ReturnT Receive(ParamT param) = 0;
  virtual ReturnT Respond(ParamT param, ObserverImplBase<ReturnT, ParamT>* observer) = 0;
};

template <typename ReturnT, typename ParamT>
class ObserverImpl : public ObserverImplBase<ReturnT, ParamT> {
 public:
  using Receiver = ReceiverImplBase<ReturnT, ParamT>;

  // Keeps the receiver under the next number and tells it its observer; a
  // null receiver is ignored.
  void AddReceiver(Receiver* receiver) override {
    if (receiver == nullptr) return;
    receivers_[next_++] = receiver;
    receiver->AddObserver(this);
  }
  // Forgets the first entry that holds the receiver.
  void RemoveReceiver(Receiver* receiver) override {
    for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
      if (it->second == receiver) {
        receivers_.erase(it);
        return;
      }
    }
  }
  // Every receiver's Receive with a copy of param, in the order they joined.
  // A receiver that leaves during the broadcast is not called after it left.
  ReturnT Broadcast(ParamT param) override {
    return Each([&](Receiver* r) { r->Receive(param); });
  }
  ReturnT Notify(ParamT param) override {
    return Each([&](Receiver* r) { r->Respond(param, this); });
  }
  bool Holds(const Receiver* receiver) const {
    for (const auto& entry : receivers_)
      if (entry.second == receiver) return true;
    return false;
  }

 private:
  template <typename Call>
  ReturnT Each(Call call) {
    for (auto it = receivers_.begin(); it != receivers_.end();) {
      const int number = it->first;
      call(it->second);
      it = receivers_.upper_bound(number);
    }
    return ReturnT();
  }

  std::map<int, Receiver*> receivers_;
  int next_ = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl : public ReceiverImplBase<ReturnT, ParamT> {
 public:
  using Observer = ObserverImplBase<ReturnT, ParamT>;

  ReceiverImpl() = default;
  ReceiverImpl(const ReceiverImpl&) = delete;
  ReceiverImpl& operator=(const ReceiverImpl&) = delete;
  ~ReceiverImpl() override { LeaveObservers(); }

  void AddObserver(Observer* observer) override { observers_[next_++] = observer; }
  // Asks each observer to forget this receiver.
  void RemoveObserver() override { LeaveObservers(); }
  ReturnT Respond(ParamT param, Observer* observer) override {
    (void)param;
    (void)observer;
    return ReturnT();
  }

 private:
  // Not virtual: it runs from the destructor.
  void LeaveObservers() {
    for (auto& entry : observers_) entry.second->RemoveReceiver(this);
    observers_.clear();
  }

  std::map<int, Observer*> observers_;
  int next_ = 0;
};

using CSkinObserver = ObserverImpl<int, SkinChangedParam>;
using CSkinReceiver = ReceiverImpl<int, SkinChangedParam>;

// The process's skin observer, made on first use and kept to the end.
CSkinObserver& SkinObserver();
