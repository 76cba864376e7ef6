#pragma once
// What the WebView2 window needs of COM without Microsoft's WRL: an owning interface pointer,
// and event and completion handlers made from functions.
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace lumoset::shell::webview2 {

// Owns one reference to an interface.
template <class T>
class Com {
 public:
  Com() = default;
  // Takes over a reference the caller owns.
  explicit Com(T* owned) : pointer_(owned) {}
  Com(const Com& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  Com(Com&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  Com& operator=(Com other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~Com() {
    if (pointer_) pointer_->Release();
  }

  // A new reference to an interface someone else owns.
  static Com share(T* borrowed) {
    if (borrowed) borrowed->AddRef();
    return Com(borrowed);
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For a call that hands out a reference: releases the one held and answers where to put it.
  T** put() {
    *this = Com();
    return &pointer_;
  }
  // The same object as another interface, or an empty pointer when it has none.
  template <class U>
  Com<U> as(REFIID iid) const {
    Com<U> other;
    if (pointer_) pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

namespace detail {

template <class Method>
struct InvokeOf;
template <class Interface, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
};

template <class Interface, class Function>
class Handler;
template <class Interface, class... Args>
class Handler<Interface, std::function<HRESULT(Args...)>> final : public Interface {
 public:
  Handler(REFIID iid, std::function<HRESULT(Args...)> function) : iid_(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  const IID iid_;
  std::function<HRESULT(Args...)> function_;
  std::atomic<ULONG> references_{1};
};

}  // namespace detail

// A handler of the interface (one whose only method is Invoke) that calls function, for a
// call that takes its own reference: add_NavigationStarting(handler(...).get(), &token).
template <class Interface, class Function>
Com<Interface> handler(REFIID iid, Function function) {
  using Signature = typename detail::InvokeOf<decltype(&Interface::Invoke)>::Function;
  return Com<Interface>(new detail::Handler<Interface, Signature>(iid, Signature(std::move(function))));
}

}  // namespace lumoset::shell::webview2
