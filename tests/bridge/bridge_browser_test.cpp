// What a browser on the tab bridge answers from a reading, whatever the reading says.
#include <gtest/gtest.h>

#include <limits>

#include "bridge/BridgeBrowser.h"

namespace pim {
namespace {

using nlohmann::json;
using Step = osa::SpecifierStep;

// Answers every request with the same reading.
class FixedPeer final : public BridgePeer {
  public:
    explicit FixedPeer(json window) : window_(std::move(window)) {}
    // Message and timeout are ignored and the answer reports success, so the window given by the
    // test is the only thing that varies.
    std::optional<json> request(json, double) override {
        return json{{"ok", true}, {"windowCount", 1}, {"window", window_}};
    }
    void noteFocus(bool) override {}

  private:
    json window_;
};

// The path is relative to the first window: a lone "bounds" step is asked as window 1, then
// bounds. Each call builds a new BridgeBrowser, so nothing carries over from an earlier question.
osa::Answer ask(const std::shared_ptr<BridgePeer>& peer, std::vector<Step> path) {
    BridgeBrowser browser("org.chromium.Chromium", peer);
    path.insert(path.begin(), Step{Step::Form::index, "window", osa::Descriptor::integer(1)});
    return browser.handle({osa::Command::Verb::get, {"org.chromium.Chromium", std::move(path)}}, 1.0);
}

// An error answer gives an empty list and a non-integer item gives -1. Neither occurs in the
// expected edges, so both fail the comparison.
std::vector<int> boundsOf(const osa::Answer& answer) {
    std::vector<int> edges;
    if (const auto* value = std::get_if<osa::Descriptor>(&answer)) {
        for (const osa::Descriptor& item : value->items()) {
            edges.push_back(item.int32Value().value_or(-1));
        }
    }
    return edges;
}

TEST(BridgeBrowserTest, BoundsStayWithinReachWhateverTheReadingSays) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* name;
        std::int64_t left, top, width, height;
        std::vector<int> edges;
    };
    // Edges are left, top, right, bottom: 10 + 900 gives 910 and 30 + 600 gives 630. Adding the
    // extreme values directly would overflow 64 bits. The last case shows that a size is limited
    // before it is added: 500 - 1,000,000 is -999,500, where limiting only the sum would give
    // -1,000,000.
    const Case cases[] = {
        {"an ordinary window", 10, 30, 900, 600, {10, 30, 910, 630}},
        {"edges near 2^63", kMost - 5, kMost - 5, 100, 100, {1'000'000, 1'000'000, 1'000'000, 1'000'000}},
        {"sizes near 2^63", 10, 30, kMost, kMost, {10, 30, 1'000'000, 1'000'000}},
        {"everything at the bottom",
         kLeast,
         kLeast,
         kLeast,
         kLeast,
         {-1'000'000, -1'000'000, -1'000'000, -1'000'000}},
        {"a negative width", 500, 30, -kMost, 600, {500, 30, -999'500, 630}},
    };
    for (const Case& c : cases) {
        const auto peer = std::make_shared<FixedPeer>(json{{"id", 5},
                                                           {"left", c.left},
                                                           {"top", c.top},
                                                           {"width", c.width},
                                                           {"height", c.height},
                                                           {"tabs", json::array()}});
        EXPECT_EQ(boundsOf(ask(peer, {{Step::Form::property, "bounds", {}}})), c.edges) << c.name;
    }
}

TEST(BridgeBrowserTest, OnlyTheActiveTabHasAnAddressAndTitle) {
    // Tab 8 carries nothing but its id, as a tab whose details were left out. Tab 9 is the active
    // one, at index 1 counted from zero.
    const auto peer = std::make_shared<FixedPeer>(json::parse(R"({"id":5,"tabs":[
        {"id":8},
        {"id":9,"index":1,"url":"https://video.example/","title":"Video","active":true}]})"));
    const osa::Answer url =
        ask(peer, {{Step::Form::property, "active tab", {}}, {Step::Form::property, "url", {}}});
    // Stops the test here on an error answer, as std::get on the wrong alternative would throw.
    ASSERT_TRUE(std::holds_alternative<osa::Descriptor>(url));
    EXPECT_EQ(std::get<osa::Descriptor>(url).stringValue(), QStringLiteral("https://video.example/"));
    // Scripts count tabs from one, so the reading's index 1 is answered as 2.
    EXPECT_EQ(
        std::get<osa::Descriptor>(ask(peer, {{Step::Form::property, "active tab index", {}}})).int32Value(),
        2);
    // Tab 1 is the one with id 8. Its missing details must surface as a script error, not as an
    // empty text that a script could take for a real value.
    for (const char* property : {"url", "title"}) {
        const osa::Answer other = ask(peer, {{Step::Form::index, "tab", osa::Descriptor::integer(1)},
                                             {Step::Form::property, property, {}}});
        EXPECT_TRUE(std::holds_alternative<osa::ScriptError>(other))
            << property << " of a tab the reading left out";
    }
}

}  // namespace
}  // namespace pim
