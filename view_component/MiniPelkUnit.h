// The mini editor control and the markup of an empty text.
#pragma once

#include <QWidget>
#include <string>

class TMiniPelkFrame;

// The text markup of an empty one-paragraph text (margins 3, an end of paragraph in Arial 12), which every new box,
// note and connector of the process diagram gets.
std::string GetEmptyMiniPelkString();

// A small rich-text editor that takes and gives its text as a markup string.
class TMiniPelk : public QWidget {
 public:
  explicit TMiniPelk(QWidget* Owner = nullptr);
  ~TMiniPelk() override;

  // The folder of the temporary file: the program's private temporary folder (a CP1251 path).
  std::string TempDir;
  TMiniPelkFrame* Frame;  // owned (a child)

  // Prepares the frame and shows an empty text.
  void Init();
  void LoadFromString(const std::string& S);
  // The edited text; empty when saving left no file.
  std::string SaveToString();

 protected:
  // The focus passes to the frame's view.
  void focusInEvent(QFocusEvent* Event) override;

 private:
  std::string TempFile() const;
};
