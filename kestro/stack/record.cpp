#include "stack/record.hpp"

#include "functions/client.hpp"
#include "stack/env_file.hpp"
#include "stack/steps.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/machine.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace kestro::stack {
namespace {

using functions::print_logging;

constexpr const char* kAlgorithm = "HS256";
constexpr const char* kNoEnvFile = "env file not found";

// `jwt.decode` with these keywords. A record that can't be read is named in the error.
nb::object decoded(const Stack& stack, const nb::dict& options) {
    nb::object payload;
    errors::naming_file(stack.record_file(), [&] {
        payload = py::from("jwt", "decode")(text::strip(files::read(stack.record_file())), **options);
    });
    return payload;
}

nb::object read_verified_record(const Stack& stack) {
    nb::dict options;
    options["key"] = jwt_key();
    options["algorithms"] = nb::cast(Strings{kAlgorithm});
    nb::object payload;
    const auto mismatch =
        errors::attempt(py::from("jwt", "InvalidSignatureError"), [&] { payload = decoded(stack, options); });
    if (!mismatch) return payload;
    print_logging("");
    functions::print_separator("ERROR: Error on reading info_data file, did the host UUID change?");
    errors::exit(1);
}

}  // namespace

std::string jwt_key() { return settings::require("RECORD_KEY_PREFIX") + files::read(machine::kIdentityFile); }

void save_jwt_with_info(const Stack& stack, nb::handle info_data) {
    step("Saving .info_data", ".info_data saved", {}, [&] {
        // The environment file is filled from the record, later and at every upgrade.
        if (py::contains(info_data, py::str("env_fields"))) require_single_lines(env_fields(info_data));
        const nb::object token = py::from("jwt", "encode")(info_data, jwt_key(), "algorithm"_a = kAlgorithm);
        files::write(stack.record_file(), py::as_text(token), files::kSecret);
    });
}

nb::object get_jwt_with_info(const Stack& stack, const std::function<void()>& regenerate,
                             const std::function<nb::object(nb::object)>& interpret) {
    print_logging("Getting .info_data");
    print_logging("");
    if (!files::is_file(stack.record_file())) {
        if (!files::is_file(stack.env_file())) {
            print_logging(kNoEnvFile);
            return py::str(kNoEnvFile);
        }
        regenerate();
    }
    nb::object record = interpret(read_verified_record(stack));
    print_logging("");
    print_logging(".info_data getted");
    functions::separator();
    return record;
}

nb::object read_unverified_record(const Stack& stack) {
    nb::dict options;
    options["options"] = OrderedMap<bool>{{"verify_signature", false}};
    return decoded(stack, options);
}

Values required_values(const Stack& stack, std::string_view content, const Strings& keys) {
    Values values = parse_env(content);
    for (const std::string& key : keys) {
        if (!values.contains(key))
            errors::raise(PyExc_ValueError, text::cat(stack.env_file(), " has no ", key, " line"));
    }
    return values;
}

Identity recorded_identity(nb::handle info_data) {
    if (nb::isinstance<nb::str>(info_data)) errors::raise(PyExc_FileNotFoundError, kNoEnvFile);
    const Values fields = env_fields(info_data);
    for (const char* key : {"UUID", "HOSTNAME", "IP_ORIGIN"}) {
        if (!fields.contains(key)) errors::raise(PyExc_KeyError, key);
    }
    return identity_of(fields);
}

}  // namespace kestro::stack
