// Objects whose content waits in another form until it is looked at: pairs made on the first look
// (MakePendingPairs) and pairs of pending content filled when first reached (FillPendingContent).
#include "value/vkObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vk {
namespace {

// "a=1,b=2": pairs made from the text on the first look, each value filled when first reached.
class TTextObject : public TVKObject {
public:
  explicit TTextObject(std::string AText) : FText(std::move(AText)) { SetPairsPending(); }
  int Made = 0;
  std::vector<int> Filled;

protected:
  void MakePendingPairs() override {
    ++Made;
    for (std::size_t start = 0; start < FText.size();) {
      std::size_t end = FText.find(',', start);
      if (end == std::string::npos) end = FText.size();
      const std::string item = FText.substr(start, end - start);
      auto pair = std::make_unique<TVKPair>(item.substr(0, item.find('=')), nullptr);
      pair->SetPendingContent();
      FValues.push_back(item.substr(item.find('=') + 1));
      AddPair(std::move(pair));
      start = end + 1;
    }
  }
  std::unique_ptr<TVKValue> CreateDeferredValue(int) const override {
    return std::make_unique<TVKValueString>();
  }
  void FillPendingContent(int AIndex) override {
    Filled.push_back(AIndex);
    GetPair(AIndex)->GetValue()->SetAsString(FValues[std::size_t(AIndex)]);
  }

private:
  std::string FText;
  std::vector<std::string> FValues;
};

TEST(PendingContent, PairsAreMadeOnTheFirstLookAndValuesFilledWhenReached) {
  TTextObject object("a=1,b=2,c=3");
  EXPECT_EQ(object.Made, 0);
  EXPECT_EQ(object.Count(), 3); // the first look makes the pairs, once
  EXPECT_EQ(object.Count(), 3);
  EXPECT_EQ(object.Made, 1);

  // The raw pair shows what is pending; a peek, a read by name or position fills it.
  EXPECT_TRUE(object.RawPair(1)->IsPendingContent());
  EXPECT_TRUE(object.Filled.empty());
  EXPECT_EQ(object.GetString("b"), "2");
  EXPECT_EQ(object.PeekPair(2)->GetValue()->GetAsString(), "3");
  EXPECT_FALSE(object.RawPair(1)->IsPendingContent());
  EXPECT_EQ(object.Filled, (std::vector<int>{1, 2}));
  EXPECT_FALSE(object.IsNull()); // pending content holds data: not null before it is filled

  // Clearing drops what is pending.
  TTextObject cleared("x=1");
  cleared.ClearPairs();
  EXPECT_EQ(cleared.Count(), 0);
  EXPECT_EQ(cleared.Made, 0);
}

} // namespace
} // namespace vk
