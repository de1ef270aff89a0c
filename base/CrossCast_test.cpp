#include "base/CrossCast.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ql {
namespace {

// Interfaces reached through virtual and plain bases, at different places in each complete object.
struct ICastShape {
  virtual ~ICastShape() = default;
};
struct ICastNamed {
  virtual ~ICastNamed() = default;
};
struct ICastSized : virtual ICastShape {};
struct ICastColoured {
  virtual ~ICastColoured() = default;
};
struct TCastBox : ICastSized, ICastNamed {};
struct TCastBall : ICastColoured, virtual ICastShape, ICastNamed {};
struct TCastTile : ICastNamed, ICastColoured, ICastSized {};
struct TCastDot : virtual ICastShape {};

TEST(CrossCast, AnswersAsTheDynamicCastDoesForEveryTypeAndEveryTimeAsked) {
  // Each kind twice in a row and interleaved, so that answers come both fresh and remembered.
  std::vector<std::shared_ptr<ICastShape>> shapes;
  for (int round = 0; round < 3; ++round) {
    shapes.push_back(std::make_shared<TCastBox>());
    shapes.push_back(std::make_shared<TCastBox>());
    shapes.push_back(std::make_shared<TCastBall>());
    shapes.push_back(std::make_shared<TCastTile>());
    shapes.push_back(std::make_shared<TCastDot>());
    shapes.push_back(std::make_shared<TCastBall>());
  }
  for (const std::shared_ptr<ICastShape>& shape : shapes) {
    EXPECT_EQ(CachedCrossCast<ICastNamed>(shape.get()), dynamic_cast<ICastNamed*>(shape.get()));
    EXPECT_EQ(CachedCrossCast<ICastColoured>(shape.get()), dynamic_cast<ICastColoured*>(shape.get()));
    EXPECT_EQ(CachedCrossCast<ICastSized>(shape.get()), dynamic_cast<ICastSized*>(shape.get()));
    // From another subobject of the same object: its own place in the object, its own entry.
    if (ICastNamed* named = dynamic_cast<ICastNamed*>(shape.get())) {
      EXPECT_EQ(CachedCrossCast<ICastColoured>(named), dynamic_cast<ICastColoured*>(named));
      EXPECT_EQ(CachedCrossCast<ICastShape>(named), dynamic_cast<ICastShape*>(named));
    }
    const std::shared_ptr<ICastNamed> shared = CachedPointerCast<ICastNamed>(shape);
    EXPECT_EQ(shared, std::dynamic_pointer_cast<ICastNamed>(shape));
    if (shared) {
      EXPECT_FALSE(shared.owner_before(shape) || shape.owner_before(shared)) << "shares the ownership";
    }
  }
  EXPECT_EQ(CachedCrossCast<ICastNamed>(static_cast<ICastShape*>(nullptr)), nullptr);
  EXPECT_EQ(CachedPointerCast<ICastNamed>(std::shared_ptr<ICastShape>()), nullptr);
}

}  // namespace
}  // namespace ql
