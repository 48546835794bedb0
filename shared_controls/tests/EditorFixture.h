// A shown, active window holding a code editor and one other edit to leave fields to; documents parsed inline.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "CodificationFixtures.h"
#include "Kavr_Codification_Components.h"

namespace kavr_test {

// Gives each test keyboard focus that it can move between a code editor and a plain line edit. A
// test calls Load or LoadSample, which keep the parsed document in doc_ and hand the editor a bare
// pointer to it. Enter and Leave then move the focus with simulated clicks, while Edit, Data and
// State read the fields by index. The window owns both widgets, and the document has to outlive
// the editor.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(640, 300);
    other_ = new QLineEdit(window_.get());
    other_->setObjectName("Other");
    other_->setGeometry(10, 260, 100, 20);
    editor_ = new TKavrCodeEditor(window_.get());
    editor_->setGeometry(10, 10, 400, 40);
    window_->show();
    window_->activateWindow();
    // A fatal failure here makes gtest skip the test body, so no focus check runs in a window that
    // never became active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override {
    window_.reset();  // the editor goes before its document
    doc_.reset();
  }

  bool Load(const char* xml, std::string_view realization, std::string_view states = "") {
    doc_ = Xml(xml);
    editor_->SetDocument(doc_.get());
    return editor_->Load(realization, states);
  }
  bool LoadSample(std::string_view states = "") {
    doc_ = SampleCodification();
    EXPECT_TRUE(doc_);
    editor_->SetDocument(doc_.get());
    return editor_->Load("dmcode", states);
  }

  TKavrCodeEdit* Edit(std::size_t i) const { return editor_->Edits().at(i); }
  TFieldData* Data(std::size_t i) const { return Edit(i)->Tag->FieldData; }
  const TKavrCodeFieldState& State(std::size_t i) const { return *Edit(i)->Tag; }
  static QWidget* Focus() { return QApplication::focusWidget(); }
  void Enter(TKavrCodeEdit* edit) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QApplication::processEvents();
  }
  // Leaves the field by clicking the other edit.
  void Leave() {
    QTest::mouseClick(other_, Qt::LeftButton);
    QApplication::processEvents();
  }

  std::unique_ptr<TXMLElement> doc_;
  std::unique_ptr<QWidget> window_;
  QLineEdit* other_ = nullptr;
  TKavrCodeEditor* editor_ = nullptr;
};

}  // namespace kavr_test
