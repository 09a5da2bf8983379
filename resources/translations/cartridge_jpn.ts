<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Settings</name>
    <message>
        <source>%1 (chosen by hand)</source>
        <translation>%1 (手動で選択)</translation>
    </message>
    <message>
        <source>Back to detected: %1</source>
        <translation>検出された値に戻す: %1</translation>
    </message>
    <message>
        <source>Back to %1 (nothing detected)</source>
        <translation>%1 に戻す (検出されたものなし)</translation>
    </message>
    <message>
        <source>Chosen by hand. Identifying the cartridge found %1.</source>
        <translation>手動で選択されています。カートリッジの識別では %1 が見つかりました。</translation>
    </message>
    <message>
        <source>Chosen by hand. Nothing was detected for this cartridge.</source>
        <translation>手動で選択されています。このカートリッジでは何も検出されませんでした。</translation>
    </message>
    <message>
        <source>%1 %2 was chosen by hand for the cartridge before: it goes back to %3.</source>
        <translation>%1 の %2 は前のカートリッジのために手動で選択されたものです。%3 に戻します。</translation>
    </message>
</context>
<context>
    <name>TabGui</name>
    <message>
        <source>(a cartridge without a name)</source>
        <translation>(名前のないカートリッジ)</translation>
    </message>
    <message>
        <source>The cartridge in the slot is still %1: the settings stand.</source>
        <translation>スロットのカートリッジは引き続き %1 です。設定はそのままです。</translation>
    </message>
    <message>
        <source>Another cartridge is in the slot: %1</source>
        <translation>スロットに別のカートリッジがあります: %1</translation>
    </message>
    <message>
        <source>The cartridge in the slot can not be told from %1, whose settings these are: nothing was read. Clean the contacts and press Dump again.</source>
        <translation>スロットのカートリッジが、この設定のカートリッジ %1 と同じかどうか判別できません。何も読み出していません。端子を掃除してから、もう一度ダンプを押してください。</translation>
    </message>
    <message>
        <source>Second read %1</source>
        <translation>2 回目の読み出し %1</translation>
    </message>
    <message>
        <source>&gt;Canceled.</source>
        <translation>&gt;キャンセルしました。</translation>
    </message>
    <message>
        <source>Dump canceled while the cartridge was identified: nothing was read.</source>
        <translation>カートリッジの識別中にダンプをキャンセルしました。何も読み出していません。</translation>
    </message>
    <message>
        <source>Reader busy</source>
        <translation>リーダー使用中</translation>
    </message>
    <message>
        <source>Reader gone</source>
        <translation>リーダーが消えました</translation>
    </message>
    <message>
        <source>Reader not permitted</source>
        <translation>リーダーへのアクセス不可</translation>
    </message>
    <message>
        <source>Reader unusable</source>
        <translation>リーダー使用不可</translation>
    </message>
    <message>
        <source>=== %1: %2, %3 ===</source>
        <translation>=== %1: %2、%3 ===</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Dump</source>
        <translation>ダンプ</translation>
    </message>
    <message>
        <source>No file was chosen: nothing was read.</source>
        <translation>ファイルが選ばれませんでした。何も読み出していません。</translation>
    </message>
</context>
<context>
    <name>ReaderStatus</name>
    <message>
        <source>%1: busy, %2 is using it</source>
        <translation>%1: 使用中 (%2 が使用しています)</translation>
    </message>
    <message>
        <source>The reader&apos;s files are gone from %1, though its drive is still mounted: unmount it, pull the reader out and plug it in again.</source>
        <translation>ドライブはマウントされたままですが、リーダーのファイルが %1 から消えました。アンマウントしてからリーダーを抜き、もう一度差し込んでください。</translation>
    </message>
    <message>
        <source>this window</source>
        <translation>このウィンドウ</translation>
    </message>
    <message>
        <source>another Carvex window</source>
        <translation>別の Carvex ウィンドウ</translation>
    </message>
    <message>
        <source>another program</source>
        <translation>別のプログラム</translation>
    </message>
</context>
<context>
    <name>Desktop</name>
    <message>
        <source>The folder %1 could not be opened: no file manager answers, and the system has no program for folders (or the folder is gone).</source>
        <translation>フォルダー %1 を開けませんでした。ファイルマネージャーが応答せず、システムにフォルダーを開くプログラムがありません (またはフォルダーがありません)。</translation>
    </message>
</context>
</TS>
