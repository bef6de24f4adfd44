// Compares the images that the titles need with the files named <title>_<type>.
#include <unordered_map>
#include <unordered_set>

#include "reelprobe/listing.hpp"
#include "reelprobe/records.hpp"
#include "support/text.hpp"

namespace kestro::reelprobe {
namespace {

// Pairs a flag of the API's title with the file name ending it calls for. The endings contain no
// underscore, which lets `recognize_local_images` split a name at its last one.
constexpr std::pair<const char*, const char*> kTypeOfFlag[] = {
    {"have_banner", "banner.jpg"},
    {"have_poster", "poster.jpg"},
    {"have_thumbnail", "thumbnail.png"},
};

// Collects `Images`, whose own look-up is too slow for a whole catalogue.
class ImagesBuilder {
public:
    // The size before insertion is the index a new title will get; `try_emplace` ignores it for a
    // known title, whose entry is returned again. Use the reference before the next call, which
    // may grow `images_`.
    Strings& types_of(const std::string& title) {
        const auto [position, is_new] = positions_.try_emplace(title, images_.size());
        if (is_new) images_.emplace_back(title, Strings{});
        return images_[position->second].second;
    }

    // Empties `images_` but not `positions_`, so the builder can't be used after this.
    Images take() { return std::move(images_); }

private:
    Images images_;
    std::unordered_map<std::string, size_t> positions_;
};

bool has_image_name(std::string_view name) { return name.ends_with(".jpg") || name.ends_with(".png"); }

// An empty file counts as no image, so its title is reported as missing it.
bool is_usable_image(const File& file) { return has_image_name(file.name) && file.size != 0; }

std::vector<File> sorted_files(const std::string& directory) {
    std::vector<File> files = list_files(directory);
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name < b.name; });
    return files;
}

Strings titles_lacking_images(const Images& required, const std::vector<File>& files) {
    // Holds views into the names in `files`, which must stay unchanged while the set is in use.
    std::unordered_set<std::string_view> present(files.size());
    for (const File& file : files) {
        if (is_usable_image(file)) present.insert(file.name);
    }
    Strings titles;
    for (const auto& row : required) {
        const auto is_absent = [&](const std::string& type) {
            return !present.contains(text::cat(row.first, '_', type));
        };
        // A title is listed once however many images it lacks: "alfa" needs banner.jpg and
        // poster.jpg, and with only "alfa_banner.jpg" present it is added. A title that needs none
        // is never added, as `any_of` is false for an empty range.
        if (std::any_of(row.second.begin(), row.second.end(), is_absent)) titles.push_back(row.first);
    }
    return titles;
}

}  // namespace

nb::dict VodsMissingImages::get_missing(const std::string& directory) const {
    const Images required = recognize_required_images();
    // A directory that can't be read gives an empty list, so every title that needs an image is
    // then reported. The result has either "message" or "missing", not both.
    const Strings missing = titles_lacking_images(required, list_files(directory));
    nb::dict result;
    if (missing.empty()) {
        result["message"] = "Todos os VODs possuem as imagens necessárias";
    } else {
        result["missing"] = missing;
    }
    return result;
}

Images VodsMissingImages::recognize_required_images() const {
    ImagesBuilder required;
    for (const nb::handle title : py::as_list(vod_client.attr("minimal")())) {
        // The entry is made before the flags are looked at, so a title without any set is kept
        // with an empty list. Titles that share a name share one entry.
        Strings& types = required.types_of(py::as_text(py::at(title, "name")));
        for (const auto& [flag, type] : kTypeOfFlag) {
            if (py::truthy(py::at(title, flag))) types.emplace_back(type);
        }
    }
    return required.take();
}

Images VodsMissingImages::recognize_local_images(const std::string& directory) const {
    ImagesBuilder local;
    for (const File& file : sorted_files(directory)) {
        // The last underscore is used because titles may contain some: "my_film_poster.jpg" gives
        // "my_film" and "poster.jpg". Names without one are skipped.
        const size_t underscore = file.name.rfind('_');
        if (!is_usable_image(file) || underscore == file.name.npos) continue;
        local.types_of(file.name.substr(0, underscore)).push_back(file.name.substr(underscore + 1));
    }
    return local.take();
}

// Keeps files that aren't images and empty ones too; `is_image` and `is_empty` test entries of
// this shape.
nb::list VodsMissingImages::process_ls_output(const std::string& directory) const {
    nb::list entries;
    for (const File& file : sorted_files(directory)) {
        const nb::dict entry;
        entry["name"] = file.name;
        entry["size"] = file.size;
        entries.append(entry);
    }
    return entries;
}

bool VodsMissingImages::is_image(nb::handle file) const { return has_image_name(py::as_text(py::at(file, "name"))); }

bool VodsMissingImages::is_empty(nb::handle file) const { return py::at(file, "size").equal(nb::int_(0)); }

}  // namespace kestro::reelprobe
