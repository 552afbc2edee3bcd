#pragma once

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
        return added;
      }
    }
    observers_.push_back(std::move(observer));
    return added;
  }
  // Takes the observer of kind T out, if there is one.
  template <class T>
  void remove() {
    std::erase_if(observers_, [](const std::unique_ptr<HistoryObserver>& o) {
      return typeid(*o) == typeid(T);
    });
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

  // The events of a history, told to every observer in order.
  void startHistory() const {
    for (const std::unique_ptr<HistoryObserver>& o : observers_)
      o->startHistory();
  }
  void incident(double keV) const {
    for (const std::unique_ptr<HistoryObserver>& o : observers_)
      o->incident(keV);
  }
  void entered(const PhotonState& photon) const {
    for (const std::unique_ptr<HistoryObserver>& o : observers_)
      o->entered(photon);
  }
  void unfollowed(double keV) const {
    for (const std::unique_ptr<HistoryObserver>& o : observers_)
      o->unfollowed(keV);
  }
  void deposit(int cellX, int cellY, int cellZ, double keV) const {
    for (const std::unique_ptr<HistoryObserver>& o : observers_)
      o->deposit(cellX, cellY, cellZ, keV);
  }
  void escape(const PhotonState& photon) const {
    for (const std::unique_ptr<HistoryObserver>& o : observers_)
      o->escape(photon);
  }
  void endHistory() const {
    for (const std::unique_ptr<HistoryObserver>& o : observers_)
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
  std::vector<std::unique_ptr<HistoryObserver>> observers_;
};

}  // namespace qolva
