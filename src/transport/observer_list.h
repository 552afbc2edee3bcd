#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "transport/history_observer.h"

namespace qolva {

// The observers of a simulation, in the order they were added, which is the order every event of
// a history reaches them. The run, the block runner and the studies copy, add and clear them
// without knowing what they are; the code that needs one as what it is (a pane drawing the
// receptor's images, the JSON writer) finds it by its kind.
//
// Every front end adds its tallies in one order (receptor, dose, backscatter). The observers share
// nothing, so the order changes no figure; it is kept fixed all the same, so that the order in
// which a block's tallies are added never depends on how a front end came to ask for them.
class ObserverList {
 public:
  ObserverList() = default;
  ObserverList(ObserverList&&) noexcept = default;
  ObserverList& operator=(ObserverList&&) noexcept = default;

  // Adds an observer after those already there and returns it; one of each kind, so an observer
  // of a kind already there takes its place.
  template <class T>
  T& add(std::unique_ptr<T> observer) {
    T& added = *observer;
    for (std::unique_ptr<HistoryObserver>& o : observers_) {
      if (typeid(*o) == typeid(T)) {
        o = std::move(observer);
        listen();
        return added;
      }
    }
    observers_.push_back(std::move(observer));
    listen();
    return added;
  }
  // Takes the observer of kind T out, if there is one.
  template <class T>
  void remove() {
    std::erase_if(observers_, [](const std::unique_ptr<HistoryObserver>& o) {
      return typeid(*o) == typeid(T);
    });
    listen();
  }
  // The observer of kind T, or null.
  template <class T>
  T* find() const {
    for (const std::unique_ptr<HistoryObserver>& o : observers_) {
      if (typeid(*o) == typeid(T)) return static_cast<T*>(o.get());
    }
    return nullptr;
  }

  std::size_t size() const { return observers_.size(); }
  HistoryObserver& operator[](std::size_t i) const { return *observers_[i]; }

  // Observers of the same kinds, settings and order with nothing tallied.
  ObserverList emptyCopy() const {
    ObserverList copy;
    copy.observers_.reserve(observers_.size());
    for (const std::unique_ptr<HistoryObserver>& o : observers_)
      copy.observers_.push_back(o->emptyCopy());
    copy.listen();
    return copy;
  }
  // Adds to each observer what the observer of its kind in `other` tallied; a kind that only one
  // of the two lists holds is left alone.
  void addFrom(const ObserverList& other) {
    for (std::size_t i = 0; i < observers_.size(); ++i) {
      if (const HistoryObserver* same = other.sameKindAs(*observers_[i], i))
        observers_[i]->addFrom(*same);
    }
  }
  void clear() {
    for (const std::unique_ptr<HistoryObserver>& o : observers_)
      o->clear();
  }

  // The events of a history, told in order to the observers that watch them.
  void startHistory() const {
    for (HistoryObserver* o : told(HistoryObserver::kStartHistory))
      o->startHistory();
  }
  void incident(double keV) const {
    for (HistoryObserver* o : told(HistoryObserver::kIncident))
      o->incident(keV);
  }
  void entered(const PhotonState& photon) const {
    for (HistoryObserver* o : told(HistoryObserver::kEntered))
      o->entered(photon);
  }
  void unfollowed(double keV) const {
    for (HistoryObserver* o : told(HistoryObserver::kUnfollowed))
      o->unfollowed(keV);
  }
  void deposit(int cellX, int cellY, int cellZ, double keV) const {
    for (HistoryObserver* o : told(HistoryObserver::kDeposit))
      o->deposit(cellX, cellY, cellZ, keV);
  }
  void escape(const PhotonState& photon) const {
    for (HistoryObserver* o : told(HistoryObserver::kEscape))
      o->escape(photon);
  }
  void endHistory() const {
    for (HistoryObserver* o : told(HistoryObserver::kEndHistory))
      o->endHistory();
  }

  // The observer of the same kind as `observer`, looked for first at `hint`, where lists copied
  // from one another hold it.
  const HistoryObserver* sameKindAs(const HistoryObserver& observer, std::size_t hint) const {
    const std::type_info& kind = typeid(observer);
    if (hint < observers_.size() && typeid(*observers_[hint]) == kind)
      return observers_[hint].get();
    for (const std::unique_ptr<HistoryObserver>& o : observers_) {
      if (typeid(*o) == kind) return o.get();
    }
    return nullptr;
  }

 private:
  static constexpr int kEvents = std::bit_width(unsigned{HistoryObserver::kEveryEvent});

  const std::vector<HistoryObserver*>& told(HistoryObserver::Event event) const {
    return told_[std::countr_zero(unsigned{event})];
  }
  // Lists, event by event and in the list's order, the observers that watch it.
  void listen() {
    for (int e = 0; e < kEvents; ++e) {
      told_[e].clear();
      for (const std::unique_ptr<HistoryObserver>& o : observers_) {
        if (o->events() & (1u << e)) told_[e].push_back(o.get());
      }
    }
  }

  std::vector<std::unique_ptr<HistoryObserver>> observers_;
  // Per event, the observers above that watch it; they own none.
  std::array<std::vector<HistoryObserver*>, kEvents> told_;
};

}  // namespace qolva
