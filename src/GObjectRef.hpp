// Holds one reference to a GObject-based toolkit object. Adoption sinks a floating reference
// (a fresh widget) so that the holder, not the first container, owns it; release drops exactly
// the one reference the holder took.
#pragma once

#include <glib-object.h>

#include <utility>

namespace quorvel::src {

template <typename T>
class GObjectRef {
public:
    GObjectRef() = default;
    explicit GObjectRef(T* object) { reset(object); }
    GObjectRef(const GObjectRef& other) { reset(other.ptr_); }
    GObjectRef(GObjectRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GObjectRef& operator=(const GObjectRef& other) {
        if (this != &other) reset(other.ptr_);
        return *this;
    }
    GObjectRef& operator=(GObjectRef&& other) noexcept {
        if (this != &other) {
            release();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    ~GObjectRef() { release(); }

    // Takes a reference to object (sinking a floating one) before dropping the old one, so
    // resetting to the object already held is safe.
    void reset(T* object = nullptr) {
        if (object) g_object_ref_sink(object);
        T* old = std::exchange(ptr_, object);
        if (old) g_object_unref(old);
    }
    // Takes over a reference the caller already owns (a new pixbuf or pixmap), without adding one.
    void adopt(T* object) {
        T* old = std::exchange(ptr_, object);
        if (old) g_object_unref(old);
    }
    void release() { reset(nullptr); }
    // Hands the reference to the caller; the holder is empty afterwards.
    T* take() { return std::exchange(ptr_, nullptr); }
    // A plain extra reference for the duration of an operation; never sinks a floating one, so
    // holding a widget that nothing owns yet does not take it over.
    static GObjectRef hold(T* object) {
        GObjectRef r;
        if (object) r.ptr_ = static_cast<T*>(g_object_ref(object));
        return r;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

}  // namespace quorvel::src
