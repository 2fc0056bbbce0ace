// The sweep engine's data module: it owns the scanner, through which the
// model registry, the pages and the synthesizer boards reach the sweep
// engine. main() creates it before the boards and frees it at exit.

#pragma once

class TScanner;

class TScannerModule
{
public:
    TScannerModule() { DataModuleCreate(this); }
    ~TScannerModule() { DataModuleDestroy(this); }

    TScannerModule(const TScannerModule &) = delete;
    TScannerModule &operator=(const TScannerModule &) = delete;

    void DataModuleCreate(void *sender);
    void DataModuleDestroy(void *sender);

    TScanner *Scanner = nullptr;
};

// Null until main() creates the module.
extern TScannerModule *ScannerModule;
