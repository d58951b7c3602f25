// Builds a small value tree, walks a path through it and prints the tree's text form.
#include "value/vkObject.h"

#include <iostream>
#include <memory>

int main() {
  using namespace vk;
  TVKObject patient;
  patient.SetString("Name", "Doe^John");
  patient.SetInteger("Age", 42);

  auto visits = std::make_unique<TVKArray>();
  for (const char* ward : {"Cardiology", "Radiology"}) {
    auto visit = std::make_unique<TVKObject>();
    visit->SetString("Ward", ward);
    visit->SetFloat("Hours", 1.5);
    visits->AddItem(std::move(visit));
  }
  // What a write cannot store comes back to the caller; a plain object stores every name.
  if (auto unstored = patient.SetArray("Visits", std::move(visits))) return 1;

  std::cout << "Visits(2)/Ward = " << patient.GetString("Visits(2)/Ward") << '\n';
  std::cout << patient.GetAsJSON() << '\n';
  return 0;
}
