/*
 * Names a marker by its owner and its own id, in a form that can key a hash container. Equality
 * and hashing both leave out the id of a ruler owner, so a change to one must be made in the
 * other.
 */
#pragma once
// Which item holds a marker, and a reference to one marker. Not saved.

#include "platform/system/Uuid.h"

#include <cstddef>
#include <functional>

namespace tavlen {

struct MarkerOwner {
    enum class Kind { clip = 0, text = 1, shape = 2, filter = 3, ruler = 4 };
    Kind kind = Kind::ruler;
    platform::Uuid id;  // nil for the ruler

    static MarkerOwner clip(platform::Uuid id) { return {Kind::clip, id}; }
    static MarkerOwner text(platform::Uuid id) { return {Kind::text, id}; }
    static MarkerOwner shape(platform::Uuid id) { return {Kind::shape, id}; }
    static MarkerOwner filter(platform::Uuid id) { return {Kind::filter, id}; }
    static MarkerOwner ruler() { return {Kind::ruler, {}}; }

    friend bool operator==(const MarkerOwner& a, const MarkerOwner& b) {
        // There is one ruler, so two ruler owners are equal whatever their ids hold.
        return a.kind == b.kind && (a.kind == Kind::ruler || a.id == b.id);
    }
};

struct MarkerRef {
    MarkerOwner owner;
    platform::Uuid markerID;

    friend bool operator==(const MarkerRef&, const MarkerRef&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::MarkerOwner> {
    std::size_t operator()(const tavlen::MarkerOwner& o) const noexcept {
        std::size_t h = static_cast<std::size_t>(o.kind);
        // Equal owners must hash alike, so the ruler's id, which equality ignores, stays out.
        if (o.kind != tavlen::MarkerOwner::Kind::ruler)
            h = h * 1099511628211ull ^ std::hash<platform::Uuid>{}(o.id);
        return h;
    }
};

template <>
struct std::hash<tavlen::MarkerRef> {
    std::size_t operator()(const tavlen::MarkerRef& r) const noexcept {
        // Multiplying before the xor makes the two parts count differently, so swapping their
        // hashes does not give the same result by symmetry.
        return std::hash<tavlen::MarkerOwner>{}(r.owner) * 1099511628211ull ^
               std::hash<platform::Uuid>{}(r.markerID);
    }
};
