// Helpers of the model tests: loading model text from memory or a fixture,
// writing a document to text, and comparing two documents field by field.
#pragma once

#include <string>

#include "model/VekDoc.h"

// Loads text (copied, since the archive splits it) as a model file named name.
bool LoadVekText(CVekDoc& doc, const std::string& text, const char* name = "memory.vek");
// Loads a file of tests/fixtures/model.
bool LoadVekFixture(CVekDoc& doc, const char* file);
std::string FixturePath(const char* file);
// The model file the writer produces for doc.
std::string SaveVekText(CVekDoc& doc);
// Runs f with the console captured; returns what was printed.
template <class F> std::string CapturePrinted(F f);

// Adds a test failure for every field in which the two documents differ.
void ExpectSameDocument(const CVekDoc& a, const CVekDoc& b);

// A document with the built-in correlation table, as the engine loads it.
class CTestDoc : public CVekDoc {
  public:
    CTestDoc() { LoadCorrelationTable(); }
};

// Restores the orientation switches that a load may set.
class COrientationGuard {
  public:
    COrientationGuard();
    ~COrientationGuard();

  private:
    bool m_bAnis, m_bFract;
};

#include <gtest/gtest.h>

template <class F> std::string CapturePrinted(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}
