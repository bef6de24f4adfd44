// How texts and ordered mappings cross the interface. Never include <nanobind/stl/string.h> beside this.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <string_view>

#include "support/ordered_map.hpp"

namespace nanobind::detail {

template <>
struct type_caster<std::string_view> {
    NB_TYPE_CASTER(std::string_view, const_name("str"))

    static handle from_cpp(std::string_view text, rv_policy, cleanup_list*) noexcept {
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
    }
};

// Unlike nanobind's own, this one carries bytes that are not UTF-8 the way Python's file names do, and
// takes a path object for a text.
template <>
struct type_caster<std::string> {
    NB_TYPE_CASTER(std::string, const_name("str"))

    bool from_python(handle source, uint8_t, cleanup_list*) noexcept {
        const object text = steal(PyOS_FSPath(source.ptr()));
        const object encoded =
            text ? steal(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape")) : object();
        if (!encoded) {
            PyErr_Clear();
            return false;
        }
        value.assign(PyBytes_AS_STRING(encoded.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(encoded.ptr())));
        return true;
    }

    static handle from_cpp(const std::string& text, rv_policy policy, cleanup_list* cleanup) noexcept {
        return type_caster<std::string_view>::from_cpp(text, policy, cleanup);
    }
};

template <typename Item>
struct type_caster<kestro::OrderedMap<Item>> {
    NB_TYPE_CASTER(kestro::OrderedMap<Item>, const_name("dict[str, ") + make_caster<Item>::Name + const_name("]"))

    bool from_python(handle source, uint8_t flags, cleanup_list* cleanup) noexcept {
        if (!PyDict_Check(source.ptr())) return false;
        value.clear();
        for (auto [key, item] : borrow<dict>(source)) {
            make_caster<std::string> name;
            make_caster<Item> converted;
            if (!name.from_python(key, flags, cleanup) || !converted.from_python(item, flags, cleanup)) return false;
            value.emplace_back(std::move(name.value), converted.operator cast_t<Item>());
        }
        return true;
    }

    static handle from_cpp(const Value& map, rv_policy policy, cleanup_list* cleanup) noexcept {
        dict result;
        for (const auto& [key, item] : map) {
            const object name = steal(make_caster<std::string>::from_cpp(key, policy, cleanup));
            const object converted = steal(make_caster<Item>::from_cpp(item, policy, cleanup));
            if (!name || !converted || PyDict_SetItem(result.ptr(), name.ptr(), converted.ptr()) != 0) return {};
        }
        return result.release();
    }
};

}  // namespace nanobind::detail
