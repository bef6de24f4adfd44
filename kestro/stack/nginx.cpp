#include "stack/nginx.hpp"

#include "support/text.hpp"

namespace kestro::stack {
namespace {

using text::cat;

constexpr std::string_view kIndent = "    ";

std::string indented(const Strings& lines, std::string_view indent) {
    std::string result;
    for (const std::string& line : lines) result += cat(indent, kIndent, line, '\n');
    return result;
}

std::string block(std::string_view head, const Strings& directives, std::string_view indent) {
    return cat(indent, head, " {\n", indented(directives, indent), indent, "}\n");
}

}  // namespace

std::string render_upstreams(const OrderedMap<Strings>& upstreams) {
    std::string result;
    for (const auto& [name, directives] : upstreams) result += '\n' + block("upstream " + name, directives, "");
    return result;
}

std::string render_server(const Strings& directives, const OrderedMap<Strings>& locations) {
    std::string result = cat("server {\n", indented(directives, ""), '\n');
    for (const auto& [match, lines] : locations) result += block("location " + match, lines, kIndent) + '\n';
    return result + '}';
}

}  // namespace kestro::stack
