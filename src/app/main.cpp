// SPDX-FileCopyrightText: 2024-2026 Rennzeit developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Program.h"

int main(int argc, char* argv[])
{
    return RunProgram(argc, argv);
}
