// The custom segment ZAU (insurance carriers and their pre-authorisation codes) of HL7 2.4 under
// the vendor "VOKA": its definition, registered in code, and its typed class.
#pragma once

#include "custom/VKHL7Custom.h"
#include "typed/v24/VKHL7DT24.h"

#include <memory>

namespace vk {

// Files the definition (ZAU, 24, VOKA) with its twelve ST items INSCARRIER1, PREAUTHCD1, ...
// INSCARRIER6, PREAUTHCD6 in the registry, unless the registry holds it already.
void RegisterZAUSegment();

// The ZAU segment: a view of a segment node of a tree.
class TvkZAU_24 : public TVKHL7SegmentView {
public:
  using TVKHL7SegmentView::TVKHL7SegmentView;
  static constexpr int kElementCount = 12;
  // A new ZAU segment bound to (ZAU, 24, VOKA), with its twelve fields (for TVKOwned); without
  // the definition, a segment without fields.
  [[nodiscard]] static std::unique_ptr<TVKValue> NewNode();

  // ZAU-1 INSCARRIER1 (ST); creates it if necessary.
  TvkST_24 inscarrier1() const;
  // ZAU-1 INSCARRIER1 := Value; false (Value kept) if absent.
  bool Setinscarrier1(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-2 PREAUTHCD1 (ST); creates it if necessary.
  TvkST_24 preauthcd1() const;
  // ZAU-2 PREAUTHCD1 := Value; false (Value kept) if absent.
  bool Setpreauthcd1(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-3 INSCARRIER2 (ST); creates it if necessary.
  TvkST_24 inscarrier2() const;
  // ZAU-3 INSCARRIER2 := Value; false (Value kept) if absent.
  bool Setinscarrier2(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-4 PREAUTHCD2 (ST); creates it if necessary.
  TvkST_24 preauthcd2() const;
  // ZAU-4 PREAUTHCD2 := Value; false (Value kept) if absent.
  bool Setpreauthcd2(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-5 INSCARRIER3 (ST); creates it if necessary.
  TvkST_24 inscarrier3() const;
  // ZAU-5 INSCARRIER3 := Value; false (Value kept) if absent.
  bool Setinscarrier3(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-6 PREAUTHCD3 (ST); creates it if necessary.
  TvkST_24 preauthcd3() const;
  // ZAU-6 PREAUTHCD3 := Value; false (Value kept) if absent.
  bool Setpreauthcd3(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-7 INSCARRIER4 (ST); creates it if necessary.
  TvkST_24 inscarrier4() const;
  // ZAU-7 INSCARRIER4 := Value; false (Value kept) if absent.
  bool Setinscarrier4(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-8 PREAUTHCD4 (ST); creates it if necessary.
  TvkST_24 preauthcd4() const;
  // ZAU-8 PREAUTHCD4 := Value; false (Value kept) if absent.
  bool Setpreauthcd4(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-9 INSCARRIER5 (ST); creates it if necessary.
  TvkST_24 inscarrier5() const;
  // ZAU-9 INSCARRIER5 := Value; false (Value kept) if absent.
  bool Setinscarrier5(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-10 PREAUTHCD5 (ST); creates it if necessary.
  TvkST_24 preauthcd5() const;
  // ZAU-10 PREAUTHCD5 := Value; false (Value kept) if absent.
  bool Setpreauthcd5(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-11 INSCARRIER6 (ST); creates it if necessary.
  TvkST_24 inscarrier6() const;
  // ZAU-11 INSCARRIER6 := Value; false (Value kept) if absent.
  bool Setinscarrier6(TVKOwned<TvkST_24>&& Value) const;
  // ZAU-12 PREAUTHCD6 (ST); creates it if necessary.
  TvkST_24 preauthcd6() const;
  // ZAU-12 PREAUTHCD6 := Value; false (Value kept) if absent.
  bool Setpreauthcd6(TVKOwned<TvkST_24>&& Value) const;
};

} // namespace vk
