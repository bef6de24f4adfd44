// Whether an address pool leaves docker a subnet for each network that it makes here: one for its bridge docker0 and
// one for each stack's. Docker takes no subnet that touches another of the node's networks, so those block it; its
// own bridges use the subnets they stand on.
#include "functions/pool_room.hpp"

#include "stack/layout.hpp"
#include "support/errors.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kestro::platform {
namespace {

using text::cat;

constexpr double kListingWait = 20;
constexpr size_t kIdLength = 12;  // of a network's id, in the name of its bridge
const std::string kDefaultBridge = "docker0";
const std::string kUnknown;  // a bridge of docker's whose network the engine did not name
const std::string kAnyStack = "a stack's network";
const stack::Stack* const kStacks[] = {&stack::kOrigin, &stack::kEdge};

// Addresses as numbers, both ends included.
struct Span {
    uint64_t first;
    uint64_t last;
};

// The pool, cut into subnets of `size` addresses.
struct Subnets {
    Span pool;
    uint64_t size;

    bool touches(Span span) const { return span.first <= pool.last && span.last >= pool.first; }
    // The subnets that a span touches; the span must touch the pool.
    Span touched(Span span) const {
        return {std::max(span.first, pool.first) / size * size, (std::min(span.last, pool.last) / size + 1) * size - 1};
    }
    // How many subnets none of the spans touches.
    uint64_t untouched(const std::vector<Span>& spans) const {
        std::vector<Span> touching;
        for (const Span span : spans) {
            if (touches(span)) touching.push_back(touched(span));
        }
        std::sort(touching.begin(), touching.end(), [](Span a, Span b) { return a.first < b.first; });
        uint64_t count = (pool.last - pool.first + 1) / size, next = pool.first;
        for (const Span span : touching) {
            if (span.last < next) continue;
            count -= (span.last - std::max(span.first, next) + 1) / size;
            next = span.last + 1;
        }
        return count;
    }
};

Span span_of(const nb::handle network) {
    return {static_cast<uint64_t>(py::as_integer(network.attr("network_address").attr("__int__")())),
            static_cast<uint64_t>(py::as_integer(network.attr("broadcast_address").attr("__int__")()))};
}

struct Network {
    std::string interface;
    std::string label;  // "10.77.0.0/24 (eth0)"
    Span span;
    std::optional<std::string> dockers;  // for a bridge of docker's, the network on it ("docker0" for the default)
};

// Every IPv4 network of this node's interfaces.
std::vector<Network> interface_networks() {
    const nb::object inet = py::from("socket", "AF_INET");
    std::vector<Network> found;
    for (const auto [name, records] : nb::borrow<nb::dict>(py::from("psutil", "net_if_addrs")())) {
        for (const nb::handle record : records) {
            if (!record.attr("family").equal(inet) || record.attr("netmask").is_none()) continue;
            const nb::object network = py::from("ipaddress", "IPv4Interface")(
                                           cat(py::text(record.attr("address")), '/', py::text(record.attr("netmask"))))
                                           .attr("network");
            const std::string interface = py::text(name);
            found.push_back({interface, cat(py::text(network), " (", interface, ')'), span_of(network), {}});
        }
    }
    return found;
}

using Bridges = std::map<std::string, std::string>;  // interface, network

// Nothing when the engine does not answer.
std::optional<Bridges> docker_bridges() {
    const auto listing = errors::or_nothing([] {
        return process::run(
            {"docker", "network", "ls", "--no-trunc", "--filter", "driver=bridge", "--format", "{{.ID}} {{.Name}}"},
            process::capture_for(kListingWait));
    });
    if (!listing || !listing->ok()) return {};
    Bridges bridges;
    for (const std::string& line : text::lines(listing->out)) {
        const Strings words = text::words(line);
        if (words.size() != 2) continue;
        if (words[1] == "bridge")
            bridges[kDefaultBridge] = kDefaultBridge;
        else
            bridges["br-" + words[0].substr(0, kIdLength)] = words[1];
    }
    return bridges;
}

// Without the engine, docker's bridges are known by their names alone.
std::optional<std::string> network_on(const std::string& interface, const std::optional<Bridges>& bridges) {
    if (bridges) {
        const auto found = bridges->find(interface);
        if (found == bridges->end()) return {};
        return found->second;
    }
    if (interface == kDefaultBridge) return kDefaultBridge;
    const std::string id = interface.starts_with("br-") ? interface.substr(3) : "";
    if (id.size() == kIdLength && id.find_first_not_of("0123456789abcdef") == std::string::npos) return kUnknown;
    return {};
}

std::string network_of(const stack::Stack& stack) { return "vinto-" + stack.word; }

// A network that docker is to have here, the bridges that stand for it now, and whether it may keep their subnets
// while another network is made.
struct Need {
    std::string name;
    std::vector<const Network*> bridges;
    bool may_keep = true;
};

// docker0, and the network of each stack that is installed or whose network is there; a node with neither is to
// get a stack.
std::vector<Need> needed_networks(const std::optional<Bridges>& bridges, bool docker0_kept) {
    std::vector<Need> needs{{kDefaultBridge, {}, docker0_kept}};
    for (const stack::Stack* stack : kStacks) {
        const bool made = bridges && std::any_of(bridges->begin(), bridges->end(), [&](const auto& bridge) {
                              return bridge.second == network_of(*stack);
                          });
        if (made || files::is_file(stack->env_file())) needs.push_back({network_of(*stack), {}});
    }
    if (needs.size() == 1) needs.push_back({kAnyStack, {}});
    return needs;
}

// Gives each bridge of docker's to the network that it stands for, and returns those that stand for none. Without
// the engine, the bridges that it did not name stand for the stacks' networks.
std::vector<const Network*> assign(const std::vector<Network>& dockers, std::vector<Need>& needs) {
    std::vector<const Network*> others;
    for (const Network& bridge : dockers) {
        const auto need = std::find_if(needs.begin(), needs.end(), [&](const Need& need) {
            return bridge.dockers == need.name ||
                   (bridge.dockers == kUnknown && need.name != kDefaultBridge && need.bridges.empty());
        });
        if (need != needs.end())
            need->bridges.push_back(&bridge);
        else
            others.push_back(&bridge);
    }
    return others;
}

struct Shortage {
    uint64_t left;
    Strings to_make;
    std::vector<const Network*> dockers;  // that keep their subnets meanwhile
};

// Each network still to be made needs a subnet of its own, whichever of the others keep theirs until then.
std::optional<Shortage> shortage(const Subnets& subnets, const std::vector<Span>& blocked,
                                 const std::vector<const Network*>& others, const std::vector<Need>& needs) {
    for (unsigned keeping = 0; keeping < 1U << needs.size(); ++keeping) {
        const auto keeps = [&](size_t index) { return (keeping & (1U << index)) != 0; };
        Shortage found{0, {}, others};
        bool possible = true;
        for (size_t index = 0; index < needs.size(); ++index) {
            const Need& need = needs[index];
            possible = possible && (need.may_keep || !keeps(index));
            if (keeps(index))
                found.dockers.insert(found.dockers.end(), need.bridges.begin(), need.bridges.end());
            else
                found.to_make.push_back(need.name);
        }
        if (!possible) continue;
        std::vector<Span> taken = blocked;
        for (const Network* bridge : found.dockers) taken.push_back(bridge->span);
        found.left = subnets.untouched(taken);
        if (found.left < found.to_make.size()) return found;
    }
    return {};
}

std::string listed(const Strings& names) {
    if (names.size() < 2) return text::join(names, "");
    return cat(text::join(Strings(names.begin(), names.end() - 1), ", "), " and ", names.back());
}

std::string labels(const std::vector<const Network*>& networks) {
    Strings found;
    for (const Network* network : networks) found.push_back(network->label);
    return text::join(found, ", ");
}

// "it leaves docker 1 /25 network outside this node's own 10.77.0.0/24 (eth0), where it needs 2, for docker0 and
// vinto-origin"
std::string described(const Shortage& shortage, int size, const std::vector<Network>& blocking) {
    Strings outside;
    if (!blocking.empty()) {
        std::vector<const Network*> own;
        for (const Network& found : blocking) own.push_back(&found);
        outside.push_back("this node's own " + labels(own));
    }
    if (!shortage.dockers.empty()) outside.push_back("docker's " + labels(shortage.dockers));
    const uint64_t left = shortage.left;
    return cat("it leaves docker ", left == 0 ? "no" : std::to_string(left), " /", size, " network",
               left > 1 ? "s" : "", " outside ", text::join(outside, " and "), ", where it needs ",
               shortage.to_make.size(), ", for ", listed(shortage.to_make));
}

}  // namespace

// Docker keeps the subnets of its networks across a restart, but docker0's only with live-restore; a stack's network
// is made anew at the next forced restart.
void refuse_crowded_pool(const std::string& typed, const nb::handle network, int size, bool docker0_kept) {
    const Subnets subnets{span_of(network), uint64_t{1} << (32 - size)};
    const std::optional<Bridges> bridges = docker_bridges();
    std::vector<Network> blocking, dockers;  // the node's own, and docker's bridges
    for (Network& found : interface_networks()) {
        if (!subnets.touches(found.span)) continue;
        found.dockers = network_on(found.interface, bridges);
        (found.dockers ? dockers : blocking).push_back(std::move(found));
    }
    std::vector<Need> needs = needed_networks(bridges, docker0_kept);
    const std::vector<const Network*> others = assign(dockers, needs);
    std::vector<Span> blocked;
    for (const Network& found : blocking) blocked.push_back(found.span);
    const auto short_of = shortage(subnets, blocked, others, needs);
    if (!short_of) return;
    errors::raise(PyExc_ValueError, cat("Invalid network '", typed, "': ", described(*short_of, size, blocking)));
}

}  // namespace kestro::platform
