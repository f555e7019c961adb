/*
 * Builds small trees of groups, rectangles and circles and checks what they report about order,
 * ownership, geometry, visibility and named properties. Groups hold their children by shared_ptr,
 * so the ownership tests drop their own pointers and watch what stays alive. For nested bounds, a
 * table of levels goes through chain_on, which hangs a chain of groups on a stage and hands back
 * its two ends, and expect_bounds compares the boxes edge by edge. Expected numbers are worked out
 * by hand and hold within 1e-9.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "platform/display.h"

namespace platform {
namespace {

// The anchor stays at its default, the centre, so in the geometry tests x and y place the middle
// of the rectangle unless a test sets the anchors to 0.
std::shared_ptr<Rect> rect(double w, double h, const char* name = "") {
  auto r = std::make_shared<Rect>(w, h);
  r->name = name;
  return r;
}

// Lists the names in child order, so that one comparison checks both who is in the group and in
// what order.
std::vector<std::string> names(const Group& g) {
  std::vector<std::string> out;
  for (const auto& c : g.children()) out.push_back(c->name);
  return out;
}

TEST(DisplayTree, InsertOrderIndexFrontBackAndMoving) {
  Group a, b;
  auto one = rect(1, 1, "one"), two = rect(1, 1, "two"), three = rect(1, 1, "three");
  a.insert(one);
  a.insert(two);
  a.insert(0, three);
  EXPECT_EQ(names(a), (std::vector<std::string>{"three", "one", "two"}));
  // The front is the end of the child list: three goes from index 0 to index 2 and the other two
  // slide down one.
  a.to_front(three.get());
  EXPECT_EQ(names(a), (std::vector<std::string>{"one", "two", "three"}));
  a.to_back(two.get());
  EXPECT_EQ(names(a), (std::vector<std::string>{"two", "one", "three"}));
  a.insert(99, two);  // re-inserting moves, past the end appends
  EXPECT_EQ(names(a), (std::vector<std::string>{"one", "three", "two"}));

  b.insert(one);  // moving to another group is not a removal
  EXPECT_EQ(names(a), (std::vector<std::string>{"three", "two"}));
  // The parent link has to follow the move; a link still naming a would disagree with both child
  // lists.
  EXPECT_EQ(one->parent(), &b);
  EXPECT_FALSE(one->is_removed());
}

TEST(DisplayTree, RemovalMarksTheWholeSubtreeForGood) {
  auto root = std::make_shared<Group>();
  auto branch = std::make_shared<Group>();
  auto leaf = rect(1, 1);
  auto sibling = rect(1, 1);
  branch->insert(leaf);
  root->insert(branch);
  root->insert(sibling);
  // Once the local pointer is dropped, the branch is the only owner of the leaf, so expired()
  // tells whether the branch still holds it.
  std::weak_ptr<DisplayObject> watch = leaf;
  leaf.reset();

  branch->remove_self();
  EXPECT_TRUE(branch->is_removed());
  EXPECT_EQ(branch->parent(), nullptr);
  ASSERT_FALSE(watch.expired());  // the removed branch still owns it
  EXPECT_TRUE(watch.lock()->is_removed());
  EXPECT_FALSE(sibling->is_removed());
  EXPECT_EQ(root->num_children(), 1u);

  root->insert(branch);  // a removed object stays out
  EXPECT_EQ(root->num_children(), 1u);

  // The root let go of the branch and then refused it, so this was the last owner. Had the refused
  // insert kept a reference, the leaf would live on.
  branch.reset();
  EXPECT_TRUE(watch.expired());  // nothing but the group kept it alive

  root->remove_all();
  EXPECT_TRUE(sibling->is_removed());
  // The sibling is still alive through the local pointer but no longer a child, so remove has
  // nothing to do and returns false.
  EXPECT_FALSE(root->remove(sibling.get()));
}

// Children are owned by shared_ptr, so a cycle would keep itself alive and a walk along it would
// never end. Both a group's own child as its parent and a group inside itself are refused, leaving
// counts and parents as they were.
TEST(DisplayTree, RefusesCycles) {
  auto outer = std::make_shared<Group>();
  auto inner = std::make_shared<Group>();
  outer->insert(inner);
  inner->insert(outer);
  outer->insert(outer);
  EXPECT_EQ(inner->num_children(), 0u);
  EXPECT_EQ(outer->num_children(), 1u);
  EXPECT_EQ(outer->parent(), nullptr);
}

TEST(DisplayGeometry, ContentBoundsOfRotatedAndScaledChild) {
  Group stage;
  auto group = std::make_shared<Group>();
  group->x = 100;
  group->y = 50;
  // The group's scale applies to the child's position as well as its size: the centre lands at x =
  // 100 + 2 * 10 = 120 and the turned half width of 5 becomes 10, giving 110 to 130.
  group->x_scale = group->y_scale = 2;
  auto child = rect(20, 10);
  child->x = 10;
  child->rotation = 90;  // 20 wide, 10 tall becomes 10 wide, 20 tall; doubled by the group
  group->insert(child);
  stage.insert(group);
  const Bounds b = child->content_bounds();
  EXPECT_NEAR(b.minx, 100 + 2 * (10 - 5), 1e-9);
  EXPECT_NEAR(b.maxx, 100 + 2 * (10 + 5), 1e-9);
  EXPECT_NEAR(b.miny, 50 - 20, 1e-9);
  EXPECT_NEAR(b.maxy, 50 + 20, 1e-9);

  // With the anchor at the top left corner, the child spans 10 to 30 in the group, which becomes
  // 100 + 2 * 10 = 120 to 100 + 2 * 30 = 160.
  child->anchor_x = child->anchor_y = 0;
  child->rotation = 0;
  const Bounds corner = child->content_bounds();
  EXPECT_NEAR(corner.minx, 120, 1e-9);
  EXPECT_NEAR(corner.maxx, 160, 1e-9);

  const Bounds g = group->content_bounds();  // the group spans its children
  EXPECT_NEAR(g.minx, 120, 1e-9);
  EXPECT_NEAR(g.maxy, 70, 1e-9);
  // A group's width is in its own units, before its own scale: 20 here, though its content bounds
  // are 40 wide.
  EXPECT_NEAR(group->width(), 20, 1e-9);
}

// A chain of groups, outermost first, each holding the next; the innermost holds a rectangle
// and, when asked, an empty group beside it.
struct Level {
  // The defaults leave everything in place, so a case names only the fields it changes.
  double x = 0, y = 0, rotation = 0, x_scale = 1, y_scale = 1;
  bool masked = false;
};

struct Chain {
  std::shared_ptr<Group> outer;
  std::shared_ptr<Rect> leaf;
};

// Needs at least one level: with none, holder is still null when the leaf is inserted.
Chain chain_on(Group& stage, const std::vector<Level>& levels, Bounds leaf_rect,
               const std::optional<Point>& empty_sibling) {
  Chain made;
  std::shared_ptr<Group> holder;
  for (const Level& level : levels) {
    auto group = std::make_shared<Group>();
    group->x = level.x, group->y = level.y, group->rotation = level.rotation;
    group->x_scale = level.x_scale, group->y_scale = level.y_scale;
    // The mask is smaller than the leaf of the masked case, 20 by 10, so bounds that were clipped
    // by it would come out too small.
    if (level.masked) group->set_mask(Mask::solid(4, 4));
    if (holder)
      holder->insert(group);
    else
      stage.insert(made.outer = group);
    holder = group;
  }
  made.leaf = rect(leaf_rect.width(), leaf_rect.height());
  // Anchoring at the corner lets the minimum of leaf_rect serve directly as x and y.
  made.leaf->anchor_x = made.leaf->anchor_y = 0;
  made.leaf->x = leaf_rect.minx, made.leaf->y = leaf_rect.miny;
  holder->insert(made.leaf);
  if (empty_sibling) {
    auto empty = std::make_shared<Group>();
    empty->x = empty_sibling->x, empty->y = empty_sibling->y;
    holder->insert(empty);
  }
  return made;
}

void expect_bounds(const Bounds& actual, const Bounds& expected, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(actual.minx, expected.minx, 1e-9);
  EXPECT_NEAR(actual.miny, expected.miny, 1e-9);
  EXPECT_NEAR(actual.maxx, expected.maxx, 1e-9);
  EXPECT_NEAR(actual.maxy, expected.maxy, 1e-9);
}

// A group's local bounds join its children's boxes, each boxed again by the child's transform;
// content bounds box every drawing by its whole transform to the stage. Masks clip neither.
TEST(DisplayGeometry, BoundsOfNestedGroups) {
  const double r = 5 * std::sqrt(2.0);  // half the box of a 10-unit square turned 45 degrees
  // The outer group's own x counts in content bounds but not in local ones: a leaf edge at -1
  // moves by 19 to 18 locally, and by 20 to 19 on the stage.
  const std::vector<Level> twenty(20, Level{.x = 1});
  struct Case {
    const char* name;
    std::vector<Level> levels;
    Bounds leaf;  // the rectangle in the innermost group
    std::optional<Point> empty_sibling;
    // Outer local is in the outer group's units, without its own transform; the other two are in
    // stage units. In the cancelling turns, the inner -45 degrees alone widens the local box to r,
    // about 7.07, while the whole transform brings the content box back to 5. The empty group at
    // 15, 20 is doubled to 30, 40 and so stretches the local box past the leaf, which ends at 20,
    // 20.
    Bounds outer_local, outer_content, leaf_content;
  } cases[] = {
      {"translated",
       {{.x = 100, .y = 50}, {.x = 10, .y = 20}},
       {-5, 0, 15, 10},
       {},
       {5, 20, 25, 30},
       {105, 70, 125, 80},
       {105, 70, 125, 80}},
      {"scaled",
       {{.x_scale = 2, .y_scale = 2}, {.x_scale = 3}},
       {1, 1, 11, 11},
       {},
       {3, 1, 33, 11},
       {6, 2, 66, 22},
       {6, 2, 66, 22}},
      {"rotated a quarter turn",
       {{.x = 50, .y = 50, .rotation = 90}},
       {0, -5, 20, 5},
       {},
       {0, -5, 20, 5},
       {45, 50, 55, 70},
       {45, 50, 55, 70}},
      {"turns that cancel box the box of the box",
       {{.rotation = 45}, {.rotation = -45}},
       {-5, -5, 5, 5},
       {},
       {-r, -r, r, r},
       {-5, -5, 5, 5},
       {-5, -5, 5, 5}},
      {"an empty group counts its origin",
       {{.x = 10, .y = 10}, {.x_scale = 2, .y_scale = 2}},
       {0, 0, 10, 10},
       Point{15, 20},
       {0, 0, 30, 40},
       {10, 10, 40, 50},
       {10, 10, 30, 30}},
      {"masked groups",
       {{.x = 100, .y = 50, .masked = true}, {.x = 10, .y = 20, .rotation = 90, .masked = true}},
       {0, 0, 20, 10},
       {},
       {0, 20, 10, 40},
       {100, 70, 110, 90},
       {100, 70, 110, 90}},
      {"twenty deep",
       twenty,
       {-1, -1, 1, 1},
       {},
       {18, -1, 20, 1},
       {19, -1, 21, 1},
       {19, -1, 21, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Group stage;
    const Chain chain = chain_on(stage, c.levels, c.leaf, c.empty_sibling);
    expect_bounds(chain.outer->local_bounds(), c.outer_local, "outer local");
    EXPECT_NEAR(chain.outer->width(), c.outer_local.width(), 1e-9);
    EXPECT_NEAR(chain.outer->height(), c.outer_local.height(), 1e-9);
    expect_bounds(chain.outer->content_bounds(), c.outer_content, "outer content");
    expect_bounds(chain.leaf->content_bounds(), c.leaf_content, "leaf content");
  }
}

TEST(DisplayGeometry, EmptyGroupBoundsAreItsOrigin) {
  Group stage;
  auto outer = std::make_shared<Group>();
  outer->x = 5, outer->y = 7, outer->rotation = 30, outer->x_scale = 3;
  auto inner = std::make_shared<Group>();
  inner->x = 2;
  outer->insert(inner);
  stage.insert(outer);
  expect_bounds(inner->local_bounds(), {0, 0, 0, 0}, "inner local");
  // The inner origin at 2, 0 is tripled to 6, 0, turned 30 degrees to about 5.2, 3 and moved to
  // about 10.2, 10. The outer group's bounds are that point as well, not its own origin at 5, 7.
  const Point origin = inner->local_to_content({0, 0});
  expect_bounds(inner->content_bounds(), {origin.x, origin.y, origin.x, origin.y}, "inner");
  expect_bounds(outer->content_bounds(), {origin.x, origin.y, origin.x, origin.y}, "outer");
}

TEST(DisplayGeometry, CoordinateConversionAndHits) {
  Group stage;
  auto group = std::make_shared<Group>();
  group->x = 30;
  group->rotation = 90;
  auto r = rect(10, 4);
  r->x = 5;
  group->insert(r);
  stage.insert(group);
  // The point 1, 0 becomes 6, 0 in the group; the quarter turn makes it 0, 6 and the group's x
  // moves it to 30, 6.
  const Point c = r->local_to_content({1, 0});
  EXPECT_NEAR(c.x, 30, 1e-9);  // rotated a quarter turn clockwise: +x points down
  EXPECT_NEAR(c.y, 6, 1e-9);
  const Point back = r->content_to_local(c);
  EXPECT_NEAR(back.x, 1, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);

  EXPECT_TRUE(r->hit({30, 5}));
  EXPECT_TRUE(r->hit({31.9, 9.9}));
  EXPECT_FALSE(r->hit({33, 5}));  // only 4 wide across after turning
  // A hit belongs to the object asked: the group says no although its child lies under the point.
  EXPECT_FALSE(group->hit({30, 5}));

  auto circle = std::make_shared<Circle>(10);
  stage.insert(circle);
  // The point is about 9.9 from the centre, within the radius of 10; 8, 8 is about 11.3 away.
  EXPECT_TRUE(circle->hit({7, 7}));
  EXPECT_FALSE(circle->hit({8, 8}));  // inside the box, outside the circle
  // A scale of zero flattens the circle and leaves its transform without an inverse, so even the
  // centre must not count as a hit.
  circle->x_scale = 0;
  EXPECT_FALSE(circle->hit({0, 0}));
}

TEST(DisplayProperties, ShownAlphaAndNumericProperties) {
  Group stage;
  auto group = std::make_shared<Group>();
  auto r = rect(10, 10);
  group->insert(r);
  stage.insert(group);
  EXPECT_TRUE(r->is_shown());
  group->alpha = 0;
  // Only the group was changed; the rectangle's own alpha and visibility still allow it to show,
  // so the answer has to come from its ancestors too.
  EXPECT_FALSE(r->is_shown());
  group->alpha = 1;
  group->visible = false;
  EXPECT_FALSE(r->is_shown());

  double* width = r->numeric_property("width");
  ASSERT_NE(width, nullptr);
  *width = 30;
  // The write through the pointer went around the object, so the object has to be told which
  // property changed.
  r->numeric_property_changed("width");
  EXPECT_EQ(r->width(), 30);
  EXPECT_EQ(r->height(), 10);
  EXPECT_EQ(r->numeric_property("x"), &r->x);
  EXPECT_EQ(r->numeric_property("no such"), nullptr);

  Circle circle(5);
  *circle.numeric_property("radius") = 8;
  // The width follows the radius, 2 * 8, with no numeric_property_changed call in between.
  EXPECT_EQ(circle.width(), 16);
}

}  // namespace
}  // namespace platform
