#include <gtest/gtest.h>

#include "platform/display.h"

namespace platform {
namespace {

std::shared_ptr<Rect> rect(double w, double h, const char* name = "") {
  auto r = std::make_shared<Rect>(w, h);
  r->name = name;
  return r;
}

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
  a.to_front(three.get());
  EXPECT_EQ(names(a), (std::vector<std::string>{"one", "two", "three"}));
  a.to_back(two.get());
  EXPECT_EQ(names(a), (std::vector<std::string>{"two", "one", "three"}));
  a.insert(99, two);  // re-inserting moves, past the end appends
  EXPECT_EQ(names(a), (std::vector<std::string>{"one", "three", "two"}));

  b.insert(one);  // moving to another group is not a removal
  EXPECT_EQ(names(a), (std::vector<std::string>{"three", "two"}));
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

  branch.reset();
  EXPECT_TRUE(watch.expired());  // nothing but the group kept it alive

  root->remove_all();
  EXPECT_TRUE(sibling->is_removed());
  EXPECT_FALSE(root->remove(sibling.get()));
}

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

  child->anchor_x = child->anchor_y = 0;
  child->rotation = 0;
  const Bounds corner = child->content_bounds();
  EXPECT_NEAR(corner.minx, 120, 1e-9);
  EXPECT_NEAR(corner.maxx, 160, 1e-9);

  const Bounds g = group->content_bounds();  // the group spans its children
  EXPECT_NEAR(g.minx, 120, 1e-9);
  EXPECT_NEAR(g.maxy, 70, 1e-9);
  EXPECT_NEAR(group->width(), 20, 1e-9);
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
  const Point c = r->local_to_content({1, 0});
  EXPECT_NEAR(c.x, 30, 1e-9);  // rotated a quarter turn clockwise: +x points down
  EXPECT_NEAR(c.y, 6, 1e-9);
  const Point back = r->content_to_local(c);
  EXPECT_NEAR(back.x, 1, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);

  EXPECT_TRUE(r->hit({30, 5}));
  EXPECT_TRUE(r->hit({31.9, 9.9}));
  EXPECT_FALSE(r->hit({33, 5}));  // only 4 wide across after turning
  EXPECT_FALSE(group->hit({30, 5}));

  auto circle = std::make_shared<Circle>(10);
  stage.insert(circle);
  EXPECT_TRUE(circle->hit({7, 7}));
  EXPECT_FALSE(circle->hit({8, 8}));  // inside the box, outside the circle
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
  EXPECT_FALSE(r->is_shown());
  group->alpha = 1;
  group->visible = false;
  EXPECT_FALSE(r->is_shown());

  double* width = r->numeric_property("width");
  ASSERT_NE(width, nullptr);
  *width = 30;
  r->numeric_property_changed("width");
  EXPECT_EQ(r->width(), 30);
  EXPECT_EQ(r->height(), 10);
  EXPECT_EQ(r->numeric_property("x"), &r->x);
  EXPECT_EQ(r->numeric_property("no such"), nullptr);

  Circle circle(5);
  *circle.numeric_property("radius") = 8;
  EXPECT_EQ(circle.width(), 16);
}

}  // namespace
}  // namespace platform
