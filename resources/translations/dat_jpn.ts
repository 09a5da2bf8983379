<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<!-- The texts of the DAT files: the verdict lines, the DAT dialog, the rename offer. -->
<context>
    <name>DatCheck</name>
    <message>
        <source>DAT skipped: %1</source>
        <translation>DAT を使いませんでした: %1</translation>
    </message>
    <message>
        <source>Matches &apos;%1&apos; in DAT &apos;%2&apos; (%3).</source>
        <translation>DAT「%2」の「%1」と一致しました (%3)。</translation>
    </message>
    <message>
        <source>The image matches a known bad dump: &apos;%1&apos; in DAT &apos;%2&apos; (%3).</source>
        <translation>イメージは既知の不良ダンプと一致しました: DAT「%2」の「%1」(%3)。</translation>
    </message>
    <message>
        <source>The CRC-32 matches &apos;%1&apos; in DAT &apos;%2&apos;, but the %3 differs: the dump is not that ROM.</source>
        <translation>CRC-32 は DAT「%2」の「%1」と一致しますが、%3 が一致しません。このダンプはその ROM ではありません。</translation>
    </message>
    <message>
        <source>Not in the DAT for this console.</source>
        <translation>この機種の DAT にありません。</translation>
    </message>
    <message>
        <source>Not in any of the %1 DATs for this console.</source>
        <translation>この機種の %1 個の DAT のどれにもありません。</translation>
    </message>
    <message>
        <source>Not in the built-in reference list.</source>
        <translation>内蔵の参照リストにはありません。</translation>
    </message>
    <message>
        <source>Verdict: verified: matches &apos;%1&apos; in DAT &apos;%2&apos; (%3).</source>
        <translation>判定: 照合済み: DAT「%2」の「%1」と一致 (%3)。</translation>
    </message>
    <message>
        <source>it matches a known bad dump in DAT &apos;%1&apos;</source>
        <translation>DAT「%1」の既知の不良ダンプと一致します</translation>
    </message>
    <message>
        <source>the CRC-32 matches &apos;%1&apos; in DAT &apos;%2&apos;, the %3 differs</source>
        <translation>CRC-32 は DAT「%2」の「%1」と一致しますが、%3 が一致しません</translation>
    </message>
    <message>
        <source>in no DAT</source>
        <translation>どの DAT にもありません</translation>
    </message>
</context>
<context>
    <name>DatDialog</name>
    <message>
        <source>DAT Files</source>
        <translation>DAT ファイル</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
    <message>
        <source>Console</source>
        <translation>機種</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>行数</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>追加(&amp;A)...</translation>
    </message>
    <message>
        <source>Copies DAT files (XML or text, plain or in a .zip) into the DAT folder.</source>
        <translation>DAT ファイル (XML またはテキスト、そのままか .zip 入り) を DAT フォルダーにコピーします。</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>削除(&amp;R)</translation>
    </message>
    <message>
        <source>Deletes the selected DAT&apos;s file from the DAT folder.</source>
        <translation>選んだ DAT のファイルを DAT フォルダーから削除します。</translation>
    </message>
    <message>
        <source>Add DAT Files</source>
        <translation>DAT ファイルの追加</translation>
    </message>
    <message>
        <source>DAT files (*.dat *.xml *.zip);;All files (*)</source>
        <translation>DAT ファイル (*.dat *.xml *.zip);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>DAT files in %1 are used for every dump.</source>
        <translation>%1 にある DAT ファイルをすべてのダンプで使います。</translation>
    </message>
    <message>
        <source>every console</source>
        <translation>すべての機種</translation>
    </message>
    <message>
        <source>Not used: %1</source>
        <translation>使えません: %1</translation>
    </message>
    <message>
        <source>%1 was not added: %2</source>
        <translation>%1 は追加していません: %2</translation>
    </message>
    <message>
        <source>%1 is in the DAT folder already.</source>
        <translation>%1 はすでに DAT フォルダーにあります。</translation>
    </message>
    <message>
        <source>Replace DAT?</source>
        <translation>DAT を置き換えますか?</translation>
    </message>
    <message>
        <source>The DAT folder holds a file named %1 already. Replace it?</source>
        <translation>DAT フォルダーには %1 という名前のファイルがすでにあります。置き換えますか?</translation>
    </message>
    <message>
        <source>the folder %1 can not be made</source>
        <translation>フォルダー %1 を作成できません</translation>
    </message>
    <message>
        <source>%1 was added (1 row).</source>
        <translation>%1 を追加しました (1 行)。</translation>
    </message>
    <message>
        <source>%1 was added (%2 rows).</source>
        <translation>%1 を追加しました (%2 行)。</translation>
    </message>
    <message>
        <source>Remove DAT?</source>
        <translation>DAT を削除しますか?</translation>
    </message>
    <message>
        <source>Delete %1 from the DAT folder? Dumps are no longer verified against the DATs it holds.</source>
        <translation>%1 を DAT フォルダーから削除しますか? 以後のダンプはそこに含まれる DAT で照合されなくなります。</translation>
    </message>
    <message>
        <source>%1 was removed.</source>
        <translation>%1 を削除しました。</translation>
    </message>
    <message>
        <source>%1 could not be removed: %2</source>
        <translation>%1 を削除できませんでした: %2</translation>
    </message>
</context>
<context>
    <name>DatNameOffers</name>
    <message>
        <source>Rename to &apos;%1&apos;</source>
        <translation>「%1」に名前を変更</translation>
    </message>
    <message>
        <source>&apos;%1&apos; was renamed already.</source>
        <translation>「%1」にはすでに名前を変更しました。</translation>
    </message>
    <message>
        <source>The image was not renamed to &apos;%1&apos;: %2.</source>
        <translation>イメージの名前を「%1」に変更していません: %2。</translation>
    </message>
    <message>
        <source>Renamed to </source>
        <translation>名前を変更しました: </translation>
    </message>
    <message>
        <source>Its report too: %1</source>
        <translation>レポートも変更しました: %1</translation>
    </message>
</context>
<context>
    <name>TabGui</name>
    <message>
        <source>DAT &amp;Lists...</source>
        <translation>DAT リスト(&amp;L)...</translation>
    </message>
    <message>
        <source>Shows the DAT files (reference lists of known dumps) that every dump is verified against, and adds or removes them.</source>
        <translation>すべてのダンプの照合に使う DAT ファイル (既知のダンプの参照リスト) を表示し、追加や削除をします。</translation>
    </message>
</context>
</TS>
