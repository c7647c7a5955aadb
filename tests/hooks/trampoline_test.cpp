// The trampolines themselves: a hook that breaks its contract by one byte, one
// register or one x87 value is a failed test with a message, not a crash.
#include <gtest/gtest.h>

#include <string>

#include "core/platform.h"
#include "patch/patch.h"
#include "support/plugin_env.h"

extern "C" {
void StubOneByteTooMany();
void StubClobbersEbx();
void StubLeavesX87Value();
void StubWritesHostFrame();
void StubFaults();
void StubKeepsContract();
}

// Each leaves the status draw site as the real hook must, but for one fault.
asm(".text\n"
    "StubOneByteTooMany:\n"
    "    addl $0x35, %esp\n movl $0x588050, %eax\n jmp *%eax\n"
    "StubClobbersEbx:\n"
    "    movl $1, %ebx\n addl $0x34, %esp\n movl $0x588050, %eax\n jmp *%eax\n"
    "StubLeavesX87Value:\n"
    "    fldz\n addl $0x34, %esp\n movl $0x588050, %eax\n jmp *%eax\n"
    "StubWritesHostFrame:\n"
    "    movl $7, 0x40(%esp)\n addl $0x34, %esp\n movl $0x588050, %eax\n jmp *%eax\n"
    "StubFaults:\n"
    "    movl 0, %eax\n"
    "StubKeepsContract:\n"
    "    addl $0x34, %esp\n movl $0x588050, %eax\n jmp *%eax\n");

namespace {

TEST(Trampolines, CatchEachBrokenContract) {
    const struct {
        const char* name;
        void (*stub)();
        const char* message;
    } cases[] = {
        {"one byte of stack too many", StubOneByteTooMany, "left ESP = E + 53 instead of E + 52"},
        {"EBX clobbered", StubClobbersEbx, "EBX changed"},
        {"an x87 value left behind", StubLeavesX87Value, "x87 stack depth 3 instead of 2"},
        {"the host's frame written", StubWritesHostFrame, "wrote the host's stack word at E + 64"},
        {"a fault inside the hook", StubFaults, "faulted at 0x0"},
        {"a sound stub", StubKeepsContract, ""},
    };
    sim::MapHostImage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteJump(0x58AA2A, reinterpret_cast<const void*>(c.stub));
        const sim::SiteRun run = sim::EnterSite(0x58AA2A, test::DistinctRegisters(), {1, 2, 3});
        if (*c.message == '\0') {
            EXPECT_EQ(run.failure, "");
        } else {
            EXPECT_NE(run.failure.find(c.message), std::string::npos) << run.failure;
        }
    }
}

}  // namespace
