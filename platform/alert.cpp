/*
 * Keeps a queue of alerts and shows the front one, built from plain shapes. The front alert is on
 * screen while view_ is alive; a tap, the back key or a cancel then ends in close, which takes the
 * view down, posts the answer and presents the next alert. Answers run as posted tasks, so an
 * answer may itself open or cancel alerts. One key listener serves all alerts and stays until the
 * queue is empty and a swallowed back press has been released.
 */
#include "platform/alert.h"

#include <algorithm>

#include "platform/native.h"
#include "platform/scene.h"

namespace platform {

namespace {

// Sizes are in content units, like the screen metrics they are combined with.
constexpr double panel_max_width = 270;
constexpr double padding = 16;
constexpr double gap = 8;
constexpr double title_size = 17;
constexpr double message_size = 13;
constexpr double button_label_size = 15;
constexpr double button_height = 36;
// More buttons than this stand in a column rather than a row.
constexpr std::size_t max_buttons_in_row = 2;

constexpr Color cover_colour{0, 0, 0, 0.4f};
constexpr Color panel_colour{0.98f, 0.98f, 0.98f, 1};
constexpr Color panel_edge{0.7f, 0.7f, 0.7f, 1};
constexpr Color title_colour{0.1f, 0.1f, 0.1f, 1};
constexpr Color message_colour{0.3f, 0.3f, 0.3f, 1};
constexpr Color button_colour{0.87f, 0.91f, 0.98f, 1};
constexpr Color button_label_colour{0.0f, 0.4f, 0.9f, 1};

// Returning true marks the event as handled, so it goes no further than the alert.
bool swallow_touch(const TouchEvent&) {
  return true;
}
bool swallow_tap(const TapEvent&) {
  return true;
}

std::shared_ptr<Text> centred_text(const std::string& text, double size, Color colour,
                                   double wrap_width) {
  auto label = std::make_shared<Text>(text, native_ui_font(), size);
  label->color = colour;
  label->align = TextAlign::center;
  label->wrap_width = wrap_width;
  return label;
}

}  // namespace

Alerts::Alerts(App& app) : app_(app) {
  // Made first so they outlive the alerts' view and listener.
  app_.service<SceneManager>();
  app_.service<Input>();
}

// Alerts still in the queue go without an answer.
Alerts::~Alerts() {
  if (auto view = view_.lock()) view->remove_self();
}

AlertId Alerts::show(AlertContent content, AlertAnswer on_answer) {
  // The layout divides by the number of buttons, so there must be at least one.
  if (content.buttons.empty()) content.buttons.push_back("OK");
  const AlertId id = next_id_++;
  queue_.push_back(Pending{id, std::move(content), std::move(on_answer)});
  present_next();
  return id;
}

void Alerts::cancel(AlertId id) {
  auto it =
      std::find_if(queue_.begin(), queue_.end(), [&](const Pending& p) { return p.id == id; });
  if (it == queue_.end()) return;
  // The alert on screen needs close to take its view down and bring up the next; a waiting one is
  // simply dropped below.
  if (it == queue_.begin() && !view_.expired()) {
    close(0);
    return;
  }
  // Moved out first, since erasing the entry destroys it.
  AlertAnswer answer = std::move(it->on_answer);
  queue_.erase(it);
  if (answer) app_.post([answer = std::move(answer)] { answer(0); });
}

bool Alerts::choose(int button) {
  const AlertContent* content = open_alert();
  // The lower bound also keeps 0, the answer for a cancelled alert, from being given as a choice.
  if (!content || button < 1 || static_cast<std::size_t>(button) > content->buttons.size())
    return false;
  close(button);
  return true;
}

// The pointer leads into queue_, so it holds only until the queue next changes.
const AlertContent* Alerts::open_alert() const {
  return view_.expired() || queue_.empty() ? nullptr : &queue_.front().content;
}

void Alerts::close(int button) {
  if (auto view = view_.lock()) view->remove_self();
  // Something may still hold the removed group; without the reset, present_next could take the old
  // alert as still open.
  view_.reset();
  Pending done = std::move(queue_.front());
  queue_.erase(queue_.begin());
  if (done.on_answer) app_.post([answer = std::move(done.on_answer), button] { answer(button); });
  present_next();
  // With a back release still to come the listener stays, and on_key removes it after that
  // release.
  if (queue_.empty() && !swallow_back_up_ && key_listener_) {
    app_.service<Input>().remove_listener(key_listener_);
    key_listener_ = 0;
  }
}

void Alerts::present_next() {
  if (!view_.expired() || queue_.empty()) return;
  const AlertContent& content = queue_.front().content;
  const ScreenMetrics& m = app_.metrics();

  auto root = std::make_shared<Group>();
  root->name = "alert";
  // The cover spans the whole screen, insets included, while the panel is centred in the safe
  // area.
  auto cover = std::make_shared<Rect>(m.screen_width, m.screen_height);
  cover->anchor_x = cover->anchor_y = 0;
  cover->x = m.screen_origin_x;
  cover->y = m.screen_origin_y;
  cover->fill = cover_colour;
  cover->on_touch = swallow_touch;
  cover->on_tap = swallow_tap;
  root->insert(cover);

  // With a safe width of 320 the panel is min(270, 288) = 270 wide and 238 inside, so two buttons
  // get (238 - 8) / 2 = 115 each. Three buttons form a column 3 * 36 + 2 * 8 = 124 high.
  const double width = std::min(panel_max_width, m.safe_width - 2 * padding);
  const double inner = width - 2 * padding;
  auto title = centred_text(content.title, title_size, title_colour, inner);
  auto message = centred_text(content.message, message_size, message_colour, inner);
  const std::size_t count = content.buttons.size();
  const bool in_row = count <= max_buttons_in_row;
  const double button_width = in_row ? (inner - gap * double(count - 1)) / double(count) : inner;
  const double buttons_height =
      in_row ? button_height : double(count) * button_height + double(count - 1) * gap;
  const double text_height = (content.title.empty() ? 0 : title->height() + gap) +
                             (content.message.empty() ? 0 : message->height() + gap);
  const double height = padding + text_height + gap + buttons_height + padding;

  auto panel = std::make_shared<Group>();
  panel->name = "alert panel";
  panel->x = m.safe_origin_x + m.safe_width / 2;
  panel->y = m.safe_origin_y + m.safe_height / 2;
  auto background = std::make_shared<Rect>(width, height, 12);
  background->fill = panel_colour;
  background->stroke = panel_edge;
  background->stroke_width = 1;
  background->on_tap = swallow_tap;
  panel->insert(background);

  // Measured from the panel's centre. This walk down must add up the same gaps as `height` above,
  // empty texts left out, or the buttons miss the bottom padding.
  double top = -height / 2 + padding;
  for (const auto& text : {title, message}) {
    if (text->text().empty()) continue;
    text->anchor_y = 0;
    text->y = top;
    top += text->height() + gap;
    panel->insert(text);
  }
  top += gap;
  for (std::size_t i = 0; i < count; ++i) {
    auto button = std::make_shared<Group>();
    button->name = "alert button " + std::to_string(i + 1);
    // For two buttons of 115 in a width of 238 the centres fall at -61.5 and 61.5.
    button->x = in_row ? -inner / 2 + button_width / 2 + double(i) * (button_width + gap) : 0;
    button->y = top + button_height / 2 + (in_row ? 0 : double(i) * (button_height + gap));
    auto face = std::make_shared<Rect>(button_width, button_height, 8);
    face->fill = button_colour;
    const int number = static_cast<int>(i) + 1;
    face->on_tap = [this, number](const TapEvent&) { return choose(number); };
    button->insert(face);
    button->insert(centred_text(content.buttons[i], button_label_size, button_label_colour, 0));
    panel->insert(button);
  }
  root->insert(panel);

  app_.service<SceneManager>().top_layer().insert(root);
  // The top layer owns the view; view_ only watches it.
  view_ = root;
  app_.request_draw();
  if (!key_listener_)
    key_listener_ = app_.service<Input>().add_key_listener(
        *this, [this](const KeyEvent& e) { return on_key(e); });
}

// The back key cancels an open alert, as on Android; its release is swallowed with it so that
// nothing behind sees half a key press.
bool Alerts::on_key(const KeyEvent& event) {
  if (event.name != "back") return false;
  if (event.phase == KeyEvent::Phase::down) {
    // The listener can outlast the alert, so a back press with nothing open is passed on.
    if (view_.expired()) return false;
    // Set before close, which reads it to decide whether the listener must stay.
    swallow_back_up_ = true;
    close(0);
    return true;
  }
  if (!swallow_back_up_) return false;
  swallow_back_up_ = false;
  if (queue_.empty()) {
    app_.service<Input>().remove_listener(key_listener_);
    key_listener_ = 0;
  }
  return true;
}

AlertId show_alert(std::string title, std::string message, std::vector<std::string> buttons,
                   AlertAnswer on_answer) {
  return App::current().service<Alerts>().show(
      AlertContent{std::move(title), std::move(message), std::move(buttons)}, std::move(on_answer));
}

void cancel_alert(AlertId id) {
  App::current().service<Alerts>().cancel(id);
}

}  // namespace platform
