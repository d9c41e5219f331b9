// The editors' saves, headless, aimed at each kind of target: a regular file, a link to a file, a
// chain of links, a link to nothing, a FIFO and a device node. The template editor's ".rtm" save and
// the exchange-file editor's "Save to ..." write into the file the target finally names; links and
// nodes stay what they were. The exchange-file editor's "Save" of a file opened through a link
// replaces the file behind it and keeps the link.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "editors/ExchangeFileEditor.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/TempDir.h"
#include "support/WriteTargets.h"

namespace vuzazuz::testing {
namespace {

TZavaItemInfo Sample() {
    TZavaItemInfo info;
    info.ItemName = "Monthly summary";
    info.FolderId = 7;
    info.ItemId = 42;
    info.ItemSize = 1234;
    info.ItemType = 1;
    info.Modified = 45000.5;
    info.Template = "object ppReport1: TppReport\r\n  Caption = 'Sales'\r\nend\r\n";
    return info;
}

class SaveTargetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        ws_ = vcl::HeadlessWidgetset::Current();
        component_.SetReportExplorer(&explorer_);
        edited_ = dir_.File("Reports#Monthly summary.vav");
        edited_bytes_ = Bytes(Sample());
        WriteBytes(edited_, edited_bytes_);
    }
    void TearDown() override {
        vcl::Application().ProcessMessages();
        (void)vcl::SetWidgetset(nullptr);
    }

    // The exchange file of info, as the component writes it.
    std::string Bytes(TZavaItemInfo info) {
        auto memory = std::make_unique<rtl::TMemoryStream>();
        const rtl::TMemoryStream& bytes = *memory;
        TDataFile file("memory.vav", std::move(memory));
        EXPECT_TRUE(component_.SaveExchangeData(&file, &info));
        return std::string(bytes.View());
    }
    // The record that bytes hold.
    TZavaItemInfo Record(const std::string& bytes) {
        auto memory = std::make_unique<rtl::TMemoryStream>();
        memory->WriteString(bytes);
        memory->SetPosition(0);
        TDataFile file("memory.vav", std::move(memory));
        TZavaItemInfo info;
        EXPECT_TRUE(component_.ReadExchangeData(&file, &info));
        return info;
    }
    // Opens the exchange-file editor on path and, while it is shown, runs save; then closes it.
    void WhileEditing(const std::string& path, const std::function<void(TfrmExchangeFileEditor&)>& save) {
        ws_->QueueUserAction([this, save] {
            save(*component_.ExchangeFileEditorForm);
            vcl::PostClick(*component_.ExchangeFileEditorForm->btnClose);
        });
        component_.EditExchangeFile(path);
    }

    TempDir dir_;
    rb::TppReportExplorer explorer_{nullptr};
    TVuzazuz component_{nullptr};
    vcl::HeadlessWidgetset* ws_ = nullptr;
    std::string edited_;
    std::string edited_bytes_;
};

TEST_F(SaveTargetsTest, BothEditorsSaveIntoTheFileTheTargetNames) {
    vcl::TMemo memo(nullptr);
    memo.SetText("object A: TppReport\nend");
    for (const TargetKind kind : AllTargetKinds()) {
        SCOPED_TRACE(TargetKindName(kind));
        const TempDir out;
        {
            SCOPED_TRACE("template editor");
            WriteTarget target(kind, out.Path(), "Sales.rtm");
            if (!target.SkipReason().empty()) {
                std::cout << "[ SKIPPED  ] " << TargetKindName(kind) << ": " << target.SkipReason() << '\n';
                continue;
            }
            EXPECT_TRUE(component_.SaveMemoToFile(memo, target.Path()));
            EXPECT_EQ(target.Changed(), "");
            if (const auto written = target.Written()) {
                EXPECT_EQ(*written, "object A: TppReport\r\nend\r\n");
            }
        }
        {
            SCOPED_TRACE("exchange-file editor, Save to ...");
            // Where a file is there, it is an exchange file, whose values the save replaces.
            TZavaItemInfo older = Sample();
            older.ItemName = "Older";
            WriteTarget target(kind, out.Path(), "Other.vav", Bytes(older));
            WhileEditing(edited_, [&](TfrmExchangeFileEditor& form) {
                form.EditFolderId->SetText("99");
                EXPECT_TRUE(form.SaveExchangeData(target.Path()));
            });
            EXPECT_EQ(target.Changed(), "");
            if (const auto written = target.Written()) {
                const TZavaItemInfo saved = Record(*written);
                EXPECT_EQ(saved.ItemName, "Monthly summary");
                EXPECT_EQ(saved.FolderId, 99);
                EXPECT_EQ(saved.Template, Sample().Template);
            }
            EXPECT_EQ(ReadBytes(edited_), edited_bytes_);
        }
    }
}

TEST_F(SaveTargetsTest, SavingAFileOpenedThroughALinkKeepsTheLink) {
    for (const TargetKind kind : {TargetKind::LinkToFile, TargetKind::LinkChain}) {
        SCOPED_TRACE(TargetKindName(kind));
        const TempDir out;
        WriteTarget target(kind, out.Path(), "Linked.vav", edited_bytes_);
        WhileEditing(target.Path(), [&](TfrmExchangeFileEditor& form) {
            form.EditItemId->SetText("77");
            EXPECT_TRUE(form.SaveExchangeData());
        });
        EXPECT_EQ(target.Changed(), "");
        EXPECT_EQ(Record(*target.Written()).ItemId, 77);
    }
}

}  // namespace
}  // namespace vuzazuz::testing
