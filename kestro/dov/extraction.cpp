#include "dov/archive.hpp"
#include "dov/restore_area.hpp"
#include "functions/client.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/writer.hpp"

namespace kestro::dov {
namespace {

constexpr int kReadSize = 1 << 20;

bool is(nb::handle member, const char* kind) { return py::truthy(member.attr(kind)()); }

std::string field(nb::handle member, const char* name) { return py::as_text(member.attr(name)); }

// Owners by name where this machine knows the name, else by the stored number.
class Accounts {
public:
    Accounts(const char* module, const char* lookup) : lookup_(py::from(module, lookup)) {}

    unsigned number_of(const std::string& name, nb::handle stored) {
        const auto [known, is_new] = numbers_.try_emplace(name);
        if (is_new) known->second = errors::or_nothing([&] { return nb::cast<unsigned>(lookup_(name)[2]); });
        return known->second.value_or(static_cast<unsigned>(py::as_integer(stored)));
    }

private:
    nb::object lookup_;
    std::map<std::string, std::optional<unsigned>> numbers_;
};

class Extraction {
public:
    Extraction(const Strings& area, const Strings& secrets) : area_(area), secrets_(secrets) {}

    void take(nb::handle archive, nb::handle member) {
        const std::string name = field(member, "name");
        if (!(is(member, "isdir") ? take_directory(name, member) : take_entry(name, archive, member))) skip(name);
    }

    // Hard links come last: a file that the archive holds twice would part from a link made in between.
    void finish() {
        for (const auto& [name, target_name] : hard_links_) {
            if (!make_hard_link(name, target_name)) skip(name);
        }
        area_.forget_directories();
        for (const std::string& secret : secrets_) {
            const auto place = area_.place_of(secret);
            if (place && secrets_written_.contains(*place) && files::is_file(*place)) {
                files::change_mode(*place, files::kSecret);
            }
        }
        for (const auto& [path, attributes] : directories_) files::set_directory_attributes(path, attributes);
    }

    size_t left_out() const { return left_out_; }

private:
    void skip(const std::string& name) {
        functions::print_logging("Skipped archive member " + py::repr(py::str(name)));
        ++left_out_;
    }

    static void make_parent(const std::string& place) {
        if (!files::is_directory(files::parent(place))) files::make_directories(files::parent(place));
    }

    files::Attributes attributes_of(nb::handle member) {
        return {static_cast<mode_t>(py::as_integer(member.attr("mode"))),
                users_.number_of(field(member, "uname"), member.attr("uid")),
                groups_.number_of(field(member, "gname"), member.attr("gid")), nb::cast<double>(member.attr("mtime"))};
    }

    bool is_secret(const std::string& place) {
        return std::any_of(secrets_.begin(), secrets_.end(),
                           [&](const std::string& secret) { return area_.place_of(secret) == place; });
    }

    // The installer writes its secrets 0600, and keeps a file's mode when it writes it again: an archive made by
    // hand or by an older system must not leave them readable to all.
    files::Attributes attributes_at(const std::string& place, nb::handle member) {
        files::Attributes attributes = attributes_of(member);
        if (is_secret(place)) attributes.mode = files::kSecret;
        return attributes;
    }

    bool take_directory(const std::string& name, nb::handle member) {
        const auto path = area_.directory_of(name);
        if (!path) return false;
        files::make_directories(*path);
        directories_.insert_or_assign(*path, attributes_of(member));
        return true;
    }

    bool take_entry(const std::string& name, nb::handle archive, nb::handle member) {
        const auto place = area_.place_of(name);
        if (!place) return false;
        if (is(member, "islnk")) {
            // GNU tar stores a name that it meets again as a link to itself.
            if (field(member, "linkname") != name) hard_links_[name] = field(member, "linkname");
            return true;
        }
        const bool is_symlink = is(member, "issym");
        if (is_symlink ? !area_.allows_symlink(*place, field(member, "linkname")) : !is(member, "isreg")) return false;
        hard_links_.erase(name);
        make_parent(*place);
        if (is_symlink || files::is_symlink(*place)) area_.forget_directories();
        if (is_symlink) {
            files::replace_with_symlink(*place, field(member, "linkname"), attributes_of(member));
        } else {
            write_file(*place, archive.attr("extractfile")(member), attributes_at(*place, member));
        }
        if (is_secret(*place)) secrets_written_.insert(*place);
        return true;
    }

    static void write_file(const std::string& place, const nb::object& content, const files::Attributes& attributes) {
        files::replace(place, attributes, [&](const files::Descriptor& file) {
            for (nb::bytes block; (block = nb::bytes(content.attr("read1")(kReadSize))).size() > 0;) {
                file.write({block.c_str(), block.size()});
            }
        });
    }

    bool make_hard_link(const std::string& name, const std::string& target_name) {
        area_.forget_directories();
        const auto place = area_.place_of(name);
        const auto target = area_.place_of(target_name);
        if (!place || !target || files::is_symlink(*target) || !files::is_file(*target)) return false;
        make_parent(*place);
        files::replace_with_hard_link(*place, *target);
        if (is_secret(*place)) secrets_written_.insert(*place);
        return true;
    }

    RestoreArea area_;
    Strings secrets_;                        // as member names
    std::set<std::string> secrets_written_;  // where a link may have left another mode
    Accounts users_{"pwd", "getpwnam"};
    Accounts groups_{"grp", "getgrnam"};
    std::map<std::string, std::string> hard_links_;
    std::map<std::string, files::Attributes> directories_;
    size_t left_out_ = 0;
};

}  // namespace

size_t extract(const ArchiveReader& archive, const Strings& area, const Strings& secrets) {
    Strings names;
    for (const std::string& secret : secrets) names.push_back(secret.substr(1));
    Extraction extraction(area, names);
    archive.for_each([&](nb::handle tar, nb::handle member) { extraction.take(tar, member); });
    extraction.finish();
    return extraction.left_out();
}

}  // namespace kestro::dov
