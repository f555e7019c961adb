#include "game/lib/parental_gate.h"

#include <array>
#include <utility>

#include "game/lib/ads_library.h"
#include "game/lib/dialogs.h"
#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/modules.h"
#include "platform/scene.h"
#include "platform/transition.h"

namespace game {

// The gate on screen: it lies in the view of the scene or dialog it was opened over, so whatever
// removes that takes the gate and its callback with it.
class parental_gate_view final : public platform::Group {
 public:
  parental_gate_view(int number, std::function<void()> passed)
      : asked(number), answer_digits(std::to_string(number)), on_passed(std::move(passed)) {}

  void build();
  void show_typed();
  // Stays open while the digits typed are the start of the answer.
  bool type(char digit);
  void close(bool passed);

  const int asked;
  const std::string answer_digits;
  std::string typed;
  std::function<void()> on_passed;
  // The station's banner would lie over the gate: it comes back as the gate goes.
  bool hid_banner = false;
  std::shared_ptr<platform::Text> answer_text;
  dialog_buttons buttons;
};

namespace {

// The plum ink of the game's lettering.
constexpr platform::Color ink{0.24f, 0.17f, 0.31f, 1};

double slide_distance() {
  return platform::App::current().metrics().screen_width;
}

}  // namespace

void parental_gate_view::build() {
  const std::shared_ptr<platform::Group> panel =
      dialogs::create_panel(*this, parental_gate::document, parental_gate::shrink);
  if (panel->num_children() == 0) return;
  for (const char* key : {"frame", "heading", "answer_text"})
    dialogs::add_to_panel(*panel, parental_gate::document, key);
  dialogs::add_text_to_panel(*panel, parental_gate::document, "question_text",
                             "Tap the numbers for " + parental_gate::number_in_words(asked), 20,
                             ink);
  answer_text =
      dialogs::add_text_to_panel(*panel, parental_gate::document, "answer_text", "", 26, ink);
  show_typed();
  for (char digit = '0'; digit <= '9'; ++digit)
    buttons.add(
        dialogs::add_to_panel(*panel, parental_gate::document, std::string("btn_digit_") + digit),
        [this, digit] { return type(digit); });
  buttons.add(dialogs::add_to_panel(*panel, parental_gate::document, "btn_close"), [this] {
    close(false);
    return false;
  });
}

void parental_gate_view::show_typed() {
  std::string shown;
  for (std::size_t i = 0; i < answer_digits.size(); ++i) {
    if (i > 0) shown += ' ';
    shown += i < typed.size() ? typed[i] : '?';
  }
  answer_text->set_text(shown);
}

bool parental_gate_view::type(char digit) {
  typed += digit;
  if (answer_digits.compare(0, typed.size(), typed) != 0) {
    close(false);
    return false;
  }
  show_typed();
  if (typed.size() < answer_digits.size()) return true;
  close(true);
  return false;
}

void parental_gate_view::close(bool passed) {
  // Sliding out, the gate still counts as open, so that nothing opens a second one over it.
  platform::transition_to(
      shared_from_this(), {{"x", slide_distance()}},
      {.time_ms = parental_gate::slide_time, .on_complete = [this] { remove_self(); }});
  if (hid_banner) ads_library::instance().show_banner();
  if (passed && on_passed) std::function<void()>(std::move(on_passed))();
}

parental_gate& parental_gate::instance() {
  return platform::module_instance<parental_gate>(module_name);
}

void parental_gate::before_leaving(std::function<void()> way_out) {
  if (!way_out) return;
  if (helper_library::instance().kids_category)
    instance().open(std::move(way_out));
  else
    way_out();
}

bool parental_gate::open(std::function<void()> on_passed) {
  if (is_open()) return false;
  // One left behind in a scene that went off screen must not be there when it comes back.
  if (const auto stale = gate_.lock()) stale->remove_self();
  const auto& scenes = platform::App::current().service<platform::SceneManager>();
  const std::string host =
      scenes.overlay_name().empty() ? scenes.current_scene_name() : scenes.overlay_name();
  const std::shared_ptr<platform::Scene> over = scenes.get_scene(host);
  if (!over) return false;
  helper_library& helper = helper_library::instance();
  // Only a children's-store build ever opens it: its document loads with the first gate.
  if (!helper.get_scene_table(document)) helper.preload_shared_json(document);

  int number = last_asked_;
  while (number == last_asked_) number = helper.random_int(lowest_number, highest_number);
  last_asked_ = number;
  auto gate = std::make_shared<parental_gate_view>(number, std::move(on_passed));
  gate->name = document;
  gate->build();
  ads_library& ads = ads_library::instance();
  gate->hid_banner = ads.is_banner_requested();
  if (gate->hid_banner) ads.hide_ads();
  over->view->insert(gate);
  platform::transition_from(gate, {{"x", -slide_distance()}}, {.time_ms = slide_time});
  gate_ = gate;
  host_ = host;
  return true;
}

bool parental_gate::is_open() const {
  const auto gate = gate_.lock();
  if (!gate || gate->is_removed()) return false;
  const auto& scenes = platform::App::current().service<platform::SceneManager>();
  return scenes.current_scene_name() == host_ || scenes.overlay_name() == host_;
}

std::optional<int> parental_gate::asked() const {
  if (!is_open()) return std::nullopt;
  return gate_.lock()->asked;
}

std::string parental_gate::number_in_words(int number) {
  static constexpr std::array<const char*, 20> ones = {
      "zero",     "one",     "two",     "three",     "four",     "five",    "six",
      "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
      "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static constexpr std::array<const char*, 10> tens = {
      "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
  if (number < 0 || number > 99) return "";
  if (number < 20) return ones[static_cast<std::size_t>(number)];
  std::string words = tens[static_cast<std::size_t>(number / 10)];
  if (number % 10 != 0) words += std::string("-") + ones[static_cast<std::size_t>(number % 10)];
  return words;
}

}  // namespace game
